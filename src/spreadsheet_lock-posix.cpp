#include <fcntl.h>
#include <pwd.h>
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
    if (owner != nullptr && std::strlen(owner->pw_name) < 256) {
        (void)shown_text(owner->pw_name, std::strlen(owner->pw_name), shown);
        return;
    }
    static constexpr char prefix[] = "user ";
    std::memcpy(shown, prefix, sizeof prefix - 1);
    *append_decimal(shown + sizeof prefix - 1, lock.owner) = '\0';
}

namespace {

// text, or as much of it as a name holds.
void keep_name(const char* text, lock_name* name) {
    name->length = 0;
    while (text[name->length] != '\0' && name->length < sizeof name->bytes) {
        name->bytes[name->length] = text[name->length];
        ++name->length;
    }
}

}  // namespace

bool this_user_and_host(lock_name* user, lock_name* host) {
    const passwd* own = getpwuid(getuid());
    char name[256] = {};
    if (own == nullptr || gethostname(name, sizeof name) != 0 || std::memchr(name, '\0', sizeof name) == nullptr) {
        return false;
    }
    keep_name(own->pw_name, user);
    keep_name(name, host);
    return true;
}
