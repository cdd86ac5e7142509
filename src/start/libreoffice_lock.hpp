// LibreOffice's lock beside a sheet it has open (its name from
// lock_name.hpp): where start looks for it, whether a run's LibreOffice
// made it, and what one left standing says.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

// The lock beside the file that name leads to, links followed.
std::string libreoffice_lock_for(const std::string& name);

// The lock as it stood before a launch.
struct lock_watch {
    std::string path;
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t changed = 0;
};
lock_watch lock_before_launch(const std::string& path);

// True when the lock is a regular file of this user's own, made or
// written anew since lock_before_launch: another user's file, or one that
// was there unchanged, never tells that this run's LibreOffice has the
// sheet.
bool lock_made_since(const lock_watch& lock);

// True when a lock of this user's own stands at lock and no LibreOffice of
// this user holds the sheet (name) open, as after LibreOffice ended with
// it open; false too where the processes cannot all be seen (no /proc,
// one of another PID namespace, a PID namespace of start's own, or a
// LibreOffice of this user's whose files cannot be looked into).
bool lock_left_standing(const std::string& name, const std::string& lock);
