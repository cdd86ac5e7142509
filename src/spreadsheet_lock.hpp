// LibreOffice marks a document it has open with a lock file beside it,
// ".~lock.NAME#". Opening the sheet again would only bring its window
// forward with the earlier month still in it, so a run that finds the lock
// writes nothing; Excel holds the file itself, so that writing fails.
#pragma once

#include <cstddef>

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

// The platform's part of the check (spreadsheet_lock-posix/-win32).
// The text of the lock beside the target's file when it is a regular file,
// read without blocking and without opening anything else (a FIFO or
// device of that name, which anyone may make in a shared folder, is no
// lock), into text of lock_text_max bytes, *length set to its bytes; none
// for one this user may not read. False when there is no lock.
bool read_lock(const store_target& target, char* text, std::size_t* length);
// This user's system name and this machine's host name, as LibreOffice
// writes them into its locks; false when they cannot be told.
bool this_user_and_host(lock_name* user, lock_name* host);
// True when a LibreOffice of this user may be showing the target's file:
// one holds it open, or one whose files cannot be seen runs. Where the
// processes cannot be looked into, any LibreOffice running counts.
bool libreoffice_of_this_user_holds(const store_target& target);
// The lock file's name beside a target's file as a message shows it, and
// its NUL.
inline constexpr std::size_t shown_lock_max = shown_bytes_per_byte * lock_name_size(store_name_max) + 1;

// True when LibreOffice may be showing the target's file: its lock file is
// a regular file beside it, and either names another machine (whose
// processes cannot be seen, as in a shared network folder) or a
// LibreOffice of this user here holds the file. Then owner, of
// lock_owner_max bytes, is "USER on HOST" as the lock names them when that
// is not this user here, else ""; and lock, of shown_lock_max bytes, the
// lock file's name; both as a message shows them. Never blocks and never
// opens anything but a regular file.
bool libreoffice_holds(const store_target& target, char* owner, char* lock);
