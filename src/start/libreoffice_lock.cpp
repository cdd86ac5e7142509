/*
 * Finds the path of LibreOffice's lock for a sheet and judges from lstat results what a lock there
 * means. The state is recorded with lock_before_launch before anything is spawned, and
 * lock_made_since compares against that record afterwards; lock_left_standing needs no record.
 * Both verdicts pass through own_lock, so a symbolic link or another user's file counts as no
 * lock.
 */
#include "libreoffice_lock.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libreoffice_processes.hpp"
#include "lock_name.hpp"
#include "paths.hpp"

namespace {

// The lock's status when it is a regular file of this user's own.
bool own_lock(const std::string& path, struct stat* status) {
    return lstat(path.c_str(), status) == 0 && S_ISREG(status->st_mode) && status->st_uid == geteuid();
}

}  // namespace

std::string libreoffice_lock_for(const std::string& name) {
    char resolved[PATH_MAX];
    const std::string full = absolute(name);
    // realpath fails for a name that does not exist; the absolute name, or else the name as given,
    // then stands in.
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
    // Without a lock the fields stay zero, and lock_made_since skips them because there is false.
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
    return own_lock(lock, &status) && stat(name.c_str(), &sheet) == 0 &&
           libreoffice_of_this_user_holds_file(sheet) == seen::not_held;
}
