#include "spreadsheet_lock.hpp"

#include <cstring>

namespace {

// Host names are ASCII, in any case.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(const lock_name& a, const lock_name& b) {
    if (a.length != b.length) {
        return false;
    }
    for (std::size_t i = 0; i < a.length; ++i) {
        if (a.bytes[i] != b.bytes[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool parse_lock_owner(const char* text, std::size_t length, lock_name* user, lock_name* host) {
    // Name from the profile, system user, host, time, profile URL; then ';'.
    // Only the second and third fields are kept, none longer than the text.
    std::size_t field = 0;
    user->length = 0;
    host->length = 0;
    for (std::size_t i = 0; i < length && text[i] != ';'; ++i) {
        char c = text[i];
        if (c == ',') {
            ++field;
            continue;
        }
        if (c == '\\' && i + 1 < length) {
            c = text[++i];
        }
        lock_name* kept = field == 1 ? user : field == 2 ? host : nullptr;
        if (kept != nullptr) {
            kept->bytes[kept->length++] = c;
        }
    }
    return field >= 2;
}

bool is_this_host(const lock_name& host, const lock_name& own_host) {
    const std::size_t own = own_host.length;
    if (own == 0 || host.length < own || (host.length > own && host.bytes[own] != '.')) {
        return false;
    }
    for (std::size_t i = 0; i < own; ++i) {
        if (ascii_lower(host.bytes[i]) != ascii_lower(own_host.bytes[i])) {
            return false;
        }
    }
    return true;
}

bool libreoffice_holds(const store_target& target, lock_shown* shown) {
    shown->owner[0] = '\0';
    shown->lock[0] = '\0';
    shown->user[0] = '\0';
    lock_file lock;
    if (!read_lock(target, &lock)) {
        return false;
    }
    lock_name user;
    lock_name host;
    lock_name own_user;
    lock_name own_host;
    const bool parsed = parse_lock_owner(lock.text, lock.length, &user, &host);
    const bool known = this_user_and_host(&own_user, &own_host);
    // A LibreOffice on another machine (a shared network folder) cannot be
    // seen from here: a lock of this user's own that names one counts.
    // Here, a lock counts only while a LibreOffice of this user holds the
    // file; one left by a crash says nothing about what is on this user's
    // screen. A lock of another owner, which anyone may put in a shared
    // folder naming anyone, never counts by itself.
    const bool elsewhere = lock.own && parsed && (!known || !is_this_host(host, own_host));
    bool held = elsewhere;
    if (!held) {
        const seen here = libreoffice_of_this_user_holds(target);
        held = here == seen::held || (here == seen::unseen && lock.own);
    }
    if (!held) {
        return false;
    }
    if (!lock.own) {
        shown_lock_user(lock, shown->user);
    } else if (parsed && (!known || !same_name(user, own_user) || !is_this_host(host, own_host))) {
        char* end = shown_text(user.bytes, user.length, shown->owner);
        std::memcpy(end, " on ", sizeof " on ");
        (void)shown_text(host.bytes, host.length, end + sizeof " on " - 1);
    }
    const char* file = shown_name(target);
    char name[lock_name_size(store_name_max)];
    lock_file_name(file, std::strlen(file), name);
    (void)shown_text(name, std::strlen(name), shown->lock);
    return true;
}
