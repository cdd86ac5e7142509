// LibreOffice's lock: LibreOffice marks a document it has open with a lock
// file beside it, ".~lock.NAME#", which names who opened it where. One
// module for both programs: the name (here), reading and judging a lock
// (spreadsheet_lock.cpp, with spreadsheet_lock-posix.cpp or -win32.cpp),
// and the look into the processes for whether a LibreOffice of this user
// holds a file (spreadsheet_lock-linux.cpp: /proc; -none.cpp elsewhere).
//
// The tool: opening the sheet again would only bring LibreOffice's window
// forward with the earlier month still in it, so a run that finds the
// sheet held writes nothing; Excel holds the file itself, so that the
// store refuses it. start: LibreOffice has the sheet once it made its lock,
// and a lock left by a LibreOffice that ended is explained.
#pragma once

#include <cstddef>
#include <cstring>

#include "shown_text.hpp"
#include "store.hpp"

// --- The lock's name.

// The lock's name for a path of length bytes, and its NUL.
constexpr std::size_t lock_name_size(std::size_t length) {
    return length + sizeof ".~lock.#";
}

namespace lock_name_detail {

// lock_file_name for characters of any width.
template <typename Char>
void lock_file_name(const Char* path, std::size_t length, Char* lock) {
    std::size_t folder = length;
    while (folder > 0 && path[folder - 1] != '/' && path[folder - 1] != '\\') {
        --folder;
    }
    static constexpr char mark[] = ".~lock.";
    std::memcpy(lock, path, folder * sizeof(Char));
    for (std::size_t i = 0; i < sizeof mark - 1; ++i) {
        lock[folder + i] = static_cast<Char>(mark[i]);
    }
    std::memcpy(lock + folder + sizeof mark - 1, path + folder, (length - folder) * sizeof(Char));
    lock[length + 7] = '#';
    lock[length + 8] = '\0';
}

}  // namespace lock_name_detail

// The lock file for the document at path, of length bytes, into lock, which
// holds lock_name_size(length) bytes: path's folder kept as it is given.
inline void lock_file_name(const char* path, std::size_t length, char* lock) {
    lock_name_detail::lock_file_name(path, length, lock);
}

// The same for a wide path (Windows' names) of length characters.
inline void lock_file_name(const wchar_t* path, std::size_t length, wchar_t* lock) {
    lock_name_detail::lock_file_name(path, length, lock);
}

// --- What a lock says.

// The most of a lock that is read: the fields looked at come first.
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

// --- Which processes hold a file.

// What the processes tell of a LibreOffice of this user and a file.
enum class seen : unsigned char {
    held,      // one holds the file open
    not_held,  // none does
    unseen,    // the processes cannot be looked into: one may
};

// --- The tool: whether LibreOffice may be showing the file to be stored.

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

#if !defined(_WIN32)
#include <limits.h>
#include <sys/stat.h>

#include <ctime>

// Whether a LibreOffice of this user holds the file that status is of (its
// device and inode) open.
seen libreoffice_of_this_user_holds_file(const struct stat& file);

// --- start: a lock made by the LibreOffice it launched, or left standing.

// The lock beside a file and its NUL, however long its full name.
inline constexpr std::size_t lock_path_max = lock_name_size(PATH_MAX);

// The lock beside the file that name leads to, links followed, into lock
// of lock_path_max bytes.
void lock_beside(const char* name, char* lock);

// A lock as it stood before a launch.
struct lock_state {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t changed = 0;
};
lock_state lock_as_it_stands(const char* lock);

// True when the lock is a regular file of this user's own, made or
// written anew since it stood as before: another user's file, or one that
// was there unchanged, never tells that this run's LibreOffice has the
// sheet.
bool lock_made_since(const char* lock, const lock_state& before);

// True when a lock of this user's own stands at lock and no LibreOffice of
// this user holds the sheet (name) open, as after LibreOffice ended with
// it open; false too where the processes cannot all be seen (no /proc,
// one of another PID namespace, a PID namespace of start's own, or a
// LibreOffice of this user's whose files cannot be looked into).
bool lock_left_standing(const char* name, const char* lock);
#endif
