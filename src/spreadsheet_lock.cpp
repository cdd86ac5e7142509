#include "spreadsheet_lock.hpp"

#include <cctype>
#include <cstdio>
#include <vector>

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
    if (own_host.empty() || host.size() < own_host.size() ||
        (host.size() > own_host.size() && host[own_host.size()] != '.')) {
        return false;
    }
    for (std::size_t i = 0; i < own_host.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(host[i])) !=
            std::tolower(static_cast<unsigned char>(own_host[i]))) {
            return false;
        }
    }
    return true;
}

bool libreoffice_holds(const std::string& path) {
    std::string text;
    if (!read_lock(lock_file_for(path), &text)) {
        return false;
    }
    std::string user;
    std::string host;
    std::string own_user;
    std::string own_host;
    if (!parse_lock_owner(text, &user, &host) || !this_user_and_host(&own_user, &own_host) ||
        user != own_user || !is_this_host(host, own_host)) {
        return true;
    }
    // A lock of this user here with no LibreOffice of this user running was
    // left by a crash or a logout; LibreOffice takes it over itself.
    return libreoffice_of_this_user_runs();
}

void report_held_by_libreoffice(const char* path, const std::string& target) {
    const std::string lock = lock_file_for(target);
    (void)std::printf(
        "%s is open in LibreOffice: close it there, then run rururid again "
        "(if LibreOffice is not running, delete the lock file %s beside it)\n",
        path, lock.c_str());
}
