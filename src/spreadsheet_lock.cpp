#include "spreadsheet_lock.hpp"

#include <cctype>
#include <cstdio>
#include <vector>

std::string shown_text(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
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

bool libreoffice_holds(const sheet_target& target, std::string* owner) {
    owner->clear();
    std::string text;
    if (!read_lock(target, &text)) {
        return false;
    }
    std::string user;
    std::string host;
    std::string own_user;
    std::string own_host;
    const bool parsed = parse_lock_owner(text, &user, &host);
    const bool known = this_user_and_host(&own_user, &own_host);
    if (parsed && (!known || user != own_user || !is_this_host(host, own_host))) {
        *owner = shown_text(user) + " on " + shown_text(host);
    }
    // A LibreOffice on another machine (a shared network folder) cannot be
    // seen from here: its lock counts.
    if (parsed && (!known || !is_this_host(host, own_host))) {
        return true;
    }
    // Here, the lock counts only while a LibreOffice of this user holds the
    // file; one left by a crash, or planted in a shared folder by someone
    // else, says nothing about what is on this user's screen.
    return libreoffice_of_this_user_holds(target);
}

void report_held_by_libreoffice(const char* path, const sheet_target& target, const std::string& owner) {
    const std::string lock = lock_shown(target);
    if (owner.empty()) {
        (void)std::printf(
            "%s is open in LibreOffice: close it there, then run rururid again "
            "(if LibreOffice is not running, delete the lock file %s beside it)\n",
            path, shown_text(lock).c_str());
    } else {
        (void)std::printf(
            "%s is open in LibreOffice of %s: close it there, then run rururid again "
            "(if LibreOffice is not running there, delete the lock file %s beside it)\n",
            path, owner.c_str(), shown_text(lock).c_str());
    }
}
