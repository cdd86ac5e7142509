#include "spreadsheet_lock.hpp"

#include <cstdio>
#include <vector>

std::string lock_file_for(const std::string& path) {
    std::string lock = path;
    const std::size_t slash = lock.find_last_of("/\\");
    lock.insert(slash == std::string::npos ? 0 : slash + 1, ".~lock.");
    lock += '#';
    return lock;
}

bool parse_lock_owner(const std::string& text, std::string* user, std::string* host) {
    // Name from the profile, system user, host, time, profile URL; then ';'.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size() && text[i] != ';'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            fields.back() += text[++i];
        } else if (text[i] == ',') {
            fields.emplace_back();
        } else {
            fields.back() += text[i];
        }
    }
    if (fields.size() < 3) {
        return false;
    }
    *user = fields[1];
    *host = fields[2];
    return true;
}

bool is_this_host(const std::string& host, const std::string& own_host) {
    if (own_host.empty()) {
        return false;
    }
    return host == own_host ||
           (host.size() > own_host.size() && host.compare(0, own_host.size(), own_host) == 0 &&
            host[own_host.size()] == '.');
}

void report_held_by_libreoffice(const char* path, const std::string& target) {
    const std::string lock = lock_file_for(target == path ? std::string(path) : target);
    (void)std::printf(
        "%s is open in LibreOffice: close it there, then run rururid again "
        "(if LibreOffice is not running, delete the lock file %s beside it)\n",
        path, lock.c_str());
}
