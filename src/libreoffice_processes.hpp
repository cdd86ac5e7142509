// Whether a LibreOffice of this user holds a file open, as the system's
// processes tell it (libreoffice_processes-linux.cpp: /proc; -none.cpp
// elsewhere, where nothing tells). Used by the tools' lock check and by
// start's look at a lock left standing.
#pragma once

// What the processes tell of a LibreOffice of this user and a file.
enum class seen : unsigned char {
    held,      // one holds the file open
    not_held,  // none does
    unseen,    // the processes cannot be looked into: one may
};

#if !defined(_WIN32)
#include <sys/stat.h>

// Whether a LibreOffice of this user holds the file that status is of (its
// device and inode) open.
seen libreoffice_of_this_user_holds_file(const struct stat& file);
#endif
