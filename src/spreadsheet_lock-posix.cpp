#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "spreadsheet_lock.hpp"
#include "store.hpp"

namespace {

#if defined(__linux__)
// The listing of the folder name in the folder at, or nullptr.
DIR* open_listing(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr && fd >= 0) {
        (void)close(fd);
    }
    return listing;
}

// True when the process whose /proc folder is open on process holds the
// file with status among its descriptors, or when they cannot be looked
// into.
bool holds_file(int process, const struct stat& file) {
    DIR* listing = open_listing(process, "fd");
    if (listing == nullptr) {
        return true;
    }
    const int descriptors = dirfd(listing);
    bool held = false;
    while (const dirent* entry = readdir(listing)) {
        struct stat open_file = {};
        if (entry->d_name[0] != '.' && fstatat(descriptors, entry->d_name, &open_file, 0) == 0 &&
            open_file.st_dev == file.st_dev && open_file.st_ino == file.st_ino) {
            held = true;
            break;
        }
    }
    (void)closedir(listing);
    return held;
}

// True when the process whose /proc folder is open on process is
// LibreOffice's, by the name the kernel keeps for it.
bool is_libreoffice(int process) {
    const int fd = openat(process, "comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char name[32] = {};
    const ssize_t length = read(fd, name, sizeof name - 1);
    (void)close(fd);
    return length > 0 && std::strcmp(name, "soffice.bin\n") == 0;
}
#endif

}  // namespace

bool read_lock(const store_target& target, char* text, std::size_t* length) {
    // No earlier file, nothing that LibreOffice could be showing.
    if (target.file < 0) {
        return false;
    }
    // Beside the file, in the folder held for it; by name only where no
    // folder could be held (a link on a system that cannot tell its file).
    const bool held = target.folder != -1;
    const int folder = held ? target.folder : AT_FDCWD;
    const char* name = held ? target.folder_name : target.shown;
    char lock[lock_name_size(sizeof target.shown)];
    lock_file_name(name, std::strlen(name), lock);
    struct stat status = {};
    if (fstatat(folder, lock, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    *length = 0;
    const int fd = openat(folder, lock, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // There, but not for this user to read: what holds it is told by
        // the processes.
        return true;
    }
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        (void)close(fd);
        return false;
    }
    const ssize_t read_length = read(fd, text, lock_text_max);
    (void)close(fd);
    *length = read_length > 0 ? static_cast<std::size_t>(read_length) : 0;
    return true;
}

bool libreoffice_of_this_user_holds(const store_target& target) {
#if defined(__linux__)
    DIR* processes = open_listing(AT_FDCWD, "/proc");
    if (processes == nullptr) {
        return true;
    }
    const int processes_fd = dirfd(processes);
    bool held = false;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int process = openat(processes_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat status = {};
        if (process < 0) {
            continue;
        }
        held = fstat(process, &status) == 0 && status.st_uid == getuid() && is_libreoffice(process) &&
               holds_file(process, target.status);
        (void)close(process);
        if (held) {
            break;
        }
    }
    (void)closedir(processes);
    return held;
#else
    // Without /proc, any LibreOffice's lock beside the file counts.
    (void)target;
    return true;
#endif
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
    if (own == nullptr || gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    keep_name(own->pw_name, user);
    keep_name(name, host);
    return true;
}
