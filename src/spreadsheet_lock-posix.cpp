// POSIX: the lock beside the sheet read as the file it is, its owner and
// this user and host by their system names; for start, the lock beside a
// file it hands LibreOffice, looked at before and after the launch.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "decimal.hpp"
#include "spreadsheet_lock.hpp"
#include "store.hpp"

bool read_lock(const store_target& target, lock_file* lock) {
    struct stat status = {};
    int fd = -1;
    if (!open_lock_beside(target, &status, &fd)) {
        return false;
    }
    lock->own = status.st_uid == getuid();
    lock->owner = status.st_uid;
    lock->length = 0;
    // There, but not for this user to read: what holds it is told by the
    // processes.
    if (fd >= 0) {
        const ssize_t length = read(fd, lock->text, lock_text_max);
        (void)close(fd);
        lock->length = length > 0 ? static_cast<std::size_t>(length) : 0;
    }
    return true;
}

seen libreoffice_of_this_user_holds(const store_target& target) {
    // Without an earlier file there is nothing LibreOffice could be showing.
    const struct stat* earlier = earlier_file(target);
    return earlier != nullptr ? libreoffice_of_this_user_holds_file(*earlier) : seen::not_held;
}

void shown_lock_user(const lock_file& lock, char* shown) {
    const passwd* owner = getpwuid(static_cast<uid_t>(lock.owner));
    // The limit bounds what shown must hold: 255 bytes, each escaped to four, and the NUL make
    // 1021.
    if (owner != nullptr && std::strlen(owner->pw_name) < 256) {
        (void)shown_text(owner->pw_name, std::strlen(owner->pw_name), shown);
        return;
    }
    // An owner without a usable account name is shown by number, as in "user 1000".
    static constexpr char prefix[] = "user ";
    std::memcpy(shown, prefix, sizeof prefix - 1);
    *append_decimal(shown + sizeof prefix - 1, lock.owner) = '\0';
}

namespace {

// text, or as much of it as a name holds.
void keep_name(const char* text, lock_name* name) {
    name->length = 0;
    // A longer name is cut at the array's size, and no NUL is added.
    while (text[name->length] != '\0' && name->length < sizeof name->bytes) {
        name->bytes[name->length] = text[name->length];
        ++name->length;
    }
}

}  // namespace

bool this_user_and_host(lock_name* user, lock_name* host) {
    const passwd* own = getpwuid(getuid());
    char name[256] = {};
    if (own == nullptr || gethostname(name, sizeof name) != 0 ||
        std::memchr(name, '\0', sizeof name) == nullptr) {
        return false;
    }
    keep_name(own->pw_name, user);
    keep_name(name, host);
    return true;
}

namespace {

// The lock's status when it is a regular file of this user's own.
bool own_lock(const char* lock, struct stat* status) {
    return lstat(lock, status) == 0 && S_ISREG(status->st_mode) && status->st_uid == getuid();
}

}  // namespace

void lock_beside(const char* name, char* lock) {
    // The file the name leads to, or the name where it cannot be told.
    char resolved[PATH_MAX];
    const char* path = realpath(name, resolved) != nullptr ? resolved : name;
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        lock[0] = '\0';
        return;
    }
    lock_file_name(path, length, lock);
}

lock_state lock_as_it_stands(const char* lock) {
    lock_state state;
    struct stat status = {};
    state.there = lstat(lock, &status) == 0;
    if (state.there) {
        state.device = status.st_dev;
        state.inode = status.st_ino;
        state.size = status.st_size;
        state.changed = status.st_mtime;
    }
    return state;
}

bool lock_made_since(const char* lock, const lock_state& before) {
    struct stat status = {};
    return own_lock(lock, &status) &&
           (!before.there || status.st_dev != before.device || status.st_ino != before.inode ||
            status.st_size != before.size || status.st_mtime != before.changed);
}

bool lock_left_standing(const char* name, const char* lock) {
    struct stat status = {};
    struct stat sheet = {};
    return own_lock(lock, &status) && stat(name, &sheet) == 0 &&
           libreoffice_of_this_user_holds_file(sheet) == seen::not_held;
}
