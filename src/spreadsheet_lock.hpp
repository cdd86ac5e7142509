// LibreOffice marks a document it has open with a lock file beside it,
// ".~lock.NAME#". Opening the sheet again would only bring its window
// forward with the earlier month still in it, so a run that finds the lock
// writes nothing; Excel holds the file itself, so that writing fails.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// The most of a lock that the tool reads: the fields it looks at come first.
inline constexpr std::size_t lock_text_max = 1024;

// A name as a lock holds it, NUL bytes and all. Longer names (this user's,
// say) are kept at the size, longer than any field of a lock can be.
struct lock_name {
    std::size_t length = 0;
    char bytes[lock_text_max];
};

// A name as a message shows it (every byte perhaps as \xNN), and its NUL.
inline constexpr std::size_t shown_name_max = 4 * lock_text_max + 1;
// "USER on HOST" as a message shows them, and its NUL.
inline constexpr std::size_t lock_owner_max = 2 * shown_name_max + 3;
// The lock's name for a path of length bytes, and its NUL.
constexpr std::size_t lock_name_size(std::size_t length) {
    return length + sizeof ".~lock.#";
}

// The lock file that LibreOffice keeps for the document at path, of length
// bytes, into lock, which holds lock_name_size(length) bytes. Inline, as
// start looks for it too.
inline void lock_file_name(const char* path, std::size_t length, char* lock) {
    std::size_t folder = length;
    while (folder > 0 && path[folder - 1] != '/' && path[folder - 1] != '\\') {
        --folder;
    }
    std::memcpy(lock, path, folder);
    std::memcpy(lock + folder, ".~lock.", 7);
    std::memcpy(lock + folder + 7, path + folder, length - folder);
    lock[length + 7] = '#';
    lock[length + 8] = '\0';
}

// lock_file_name for start, which builds its names as strings.
inline std::string lock_file_for(const std::string& path) {
    std::string lock(lock_name_size(path.size()), '\0');
    lock_file_name(path.data(), path.size(), lock.data());
    lock.pop_back();
    return lock;
}

// The system user and the host that a lock's length bytes of text name
// (its second and third comma-separated fields, backslash escapes undone);
// false when the text is not a lock. length is at most lock_text_max.
bool parse_lock_owner(const char* text, std::size_t length, lock_name* user, lock_name* host);

// True when host, as a lock names it, is this machine's host name, plain or
// with its domain, in any case.
bool is_this_host(const lock_name& host, const lock_name& own_host);

// The name as a message may show it, into shown of 4 * its length + 1
// bytes: control characters (a terminal's escapes in a name that someone
// else wrote) as \xNN. Returns the end of the shown text, at its NUL.
char* shown_text(const char* name, std::size_t length, char* shown);

struct sheet_target;

// The platform's part of the check (spreadsheet_lock-posix/-win32).
// The text of the lock beside the target's file when it is a regular file,
// read without blocking and without opening anything else (a FIFO or
// device of that name, which anyone may make in a shared folder, is no
// lock), into text of lock_text_max bytes, *length set to its bytes; none
// for one this user may not read. False when there is no lock.
bool read_lock(const sheet_target& target, char* text, std::size_t* length);
// This user's system name and this machine's host name, as LibreOffice
// writes them into its locks; false when they cannot be told.
bool this_user_and_host(lock_name* user, lock_name* host);
// True when a LibreOffice of this user may be showing the target's file:
// one holds it open, or one whose files cannot be seen runs. Where the
// processes cannot be looked into, any LibreOffice running counts.
bool libreoffice_of_this_user_holds(const sheet_target& target);
// The name of the lock file beside the target's file, for messages, into
// lock of lock_name_size(sizeof target.shown) bytes.
void lock_shown(const sheet_target& target, char* lock);

// True when LibreOffice may be showing the target's file: its lock file is
// a regular file beside it, and either names another machine (whose
// processes cannot be seen, as in a shared network folder) or a
// LibreOffice of this user here holds the file. owner, of lock_owner_max
// bytes, is "USER on HOST" as the lock names them when that is not this
// user here, else "". Never blocks and never opens anything but a regular
// file.
bool libreoffice_holds(const sheet_target& target, char* owner);

// The second line of the refusal when LibreOffice holds the target's file
// (path as the user named it), on standard output.
void report_held_by_libreoffice(const char* path, const sheet_target& target, const char* owner);
