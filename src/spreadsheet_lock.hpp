// LibreOffice marks a document it has open with a lock file beside it,
// ".~lock.NAME#". Opening the sheet again would only bring its window
// forward with the earlier month still in it, so a run that finds the lock
// writes nothing; Excel holds the file itself, so that the store refuses it.
#pragma once

#include <cstddef>

#include "libreoffice_processes.hpp"
#include "lock_name.hpp"
#include "shown_text.hpp"
#include "store.hpp"

// The most of a lock that the tool reads: the fields it looks at come first.
inline constexpr std::size_t lock_text_max = 1024;

// A name as a lock holds it, NUL bytes and all. Longer names (this user's,
// say) are kept at the size, longer than any field of a lock can be.
struct lock_name {
    std::size_t length = 0;
    char bytes[lock_text_max];
};

// A name as a message shows it, and its NUL.
inline constexpr std::size_t shown_name_max = shown_bytes_per_byte * lock_text_max + 1;
// "USER on HOST" as a message shows them, and its NUL.
inline constexpr std::size_t lock_owner_max = 2 * shown_name_max + 3;

// The system user and the host that a lock's length bytes of text name
// (its second and third comma-separated fields, backslash escapes undone);
// false when the text is not a lock. length is at most lock_text_max.
bool parse_lock_owner(const char* text, std::size_t length, lock_name* user, lock_name* host);

// True when host, as a lock names it, is this machine's host name, plain or
// with its domain, in any case.
bool is_this_host(const lock_name& host, const lock_name& own_host);

// The lock file as the platform found it beside the target's file.
struct lock_file {
    std::size_t length = 0;        // of text; 0 for a lock this user may not read
    bool own = false;              // the running user's own file
    unsigned long long owner = 0;  // its owner, as the platform tells users apart
    char text[lock_text_max];      // its first bytes
};

// The platform's part (spreadsheet_lock-posix/-win32).
// The lock beside the target's file when it is a regular file (the store
// opens nothing else), into lock; false when there is none.
bool read_lock(const store_target& target, lock_file* lock);
// The user who owns a lock, as a message shows it, into shown of
// lock_user_max bytes.
inline constexpr std::size_t lock_user_max = shown_bytes_per_byte * 256 + 1;
void shown_lock_user(const lock_file& lock, char* shown);
// This user's system name and this machine's host name, as LibreOffice
// writes them into its locks; false when they cannot be told.
bool this_user_and_host(lock_name* user, lock_name* host);
// Whether a LibreOffice of this user holds the target's file open.
seen libreoffice_of_this_user_holds(const store_target& target);
// The lock file's name beside a target's file as a message shows it, and
// its NUL.
inline constexpr std::size_t shown_lock_max = shown_bytes_per_byte * lock_name_size(store_name_max) + 1;

// What a message about LibreOffice holding the sheet shows, each text as a
// message shows it: "" where it has nothing to say.
struct lock_shown {
    char owner[lock_owner_max];  // "USER on HOST" as the lock names them, when not this user here
    char lock[shown_lock_max];   // the lock file's name
    char user[lock_user_max];    // who owns the lock file, when not this user
};

// True when LibreOffice may be showing the target's file: its lock file is
// a regular file beside it, and either it is this user's own and names
// another machine (whose processes cannot be seen, as in a shared network
// folder), or a LibreOffice of this user here holds the file, or, where
// the processes cannot be seen, the lock is this user's own. A lock of
// another owner counts for nothing by itself. Then shown is filled. Never
// blocks and never opens anything but a regular file.
bool libreoffice_holds(const store_target& target, lock_shown* shown);
