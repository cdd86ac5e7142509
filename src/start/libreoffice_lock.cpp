#include "libreoffice_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "lock_name.hpp"
#include "paths.hpp"

namespace {

// The lock's status when it is a regular file of this user's own.
bool own_lock(const std::string& path, struct stat* status) {
    return lstat(path.c_str(), status) == 0 && S_ISREG(status->st_mode) && status->st_uid == geteuid();
}

// True when the process whose /proc folder is open on process holds the
// file with status among its descriptors.
bool holds_file(int process, const struct stat& file) {
    const int fd = openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0) {
            (void)close(fd);
        }
        return false;
    }
    bool held = false;
    while (const dirent* entry = readdir(listing)) {
        struct stat open_file = {};
        if (entry->d_name[0] != '.' && fstatat(dirfd(listing), entry->d_name, &open_file, 0) == 0 &&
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

}  // namespace

std::string libreoffice_lock_for(const std::string& name) {
    char resolved[PATH_MAX];
    const std::string full = absolute(name);
    const std::string path = realpath(name.c_str(), resolved) != nullptr ? resolved
                             : full.empty()                              ? name
                                                                         : full;
    std::string lock(lock_name_size(path.size()), '\0');
    lock_file_name(path.data(), path.size(), lock.data());
    lock.pop_back();
    return lock;
}

lock_watch lock_before_launch(const std::string& path) {
    lock_watch lock;
    lock.path = path;
    struct stat status = {};
    lock.there = lstat(path.c_str(), &status) == 0;
    if (lock.there) {
        lock.device = status.st_dev;
        lock.inode = status.st_ino;
        lock.size = status.st_size;
        lock.changed = status.st_mtime;
    }
    return lock;
}

bool lock_made_since(const lock_watch& lock) {
    struct stat status = {};
    return own_lock(lock.path, &status) &&
           (!lock.there || status.st_dev != lock.device || status.st_ino != lock.inode ||
            status.st_size != lock.size || status.st_mtime != lock.changed);
}

bool lock_left_standing(const std::string& name, const std::string& lock) {
    struct stat status = {};
    struct stat sheet = {};
    struct stat self = {};
    if (!own_lock(lock, &status) || stat(name.c_str(), &sheet) != 0 || stat("/proc/self", &self) != 0) {
        return false;
    }
    const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* processes = fd >= 0 ? fdopendir(fd) : nullptr;
    if (processes == nullptr) {
        if (fd >= 0) {
            (void)close(fd);
        }
        return false;
    }
    bool held = false;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int process = openat(dirfd(processes), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat owner = {};
        if (process < 0) {
            continue;
        }
        held = fstat(process, &owner) == 0 && owner.st_uid == getuid() && is_libreoffice(process) &&
               holds_file(process, sheet);
        (void)close(process);
        if (held) {
            break;
        }
    }
    (void)closedir(processes);
    return !held;
}
