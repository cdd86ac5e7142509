// Storing a file whole (the sheet, the page), as the platform lets it be: a
// reader or a run beside this one sees the earlier file or the new one,
// never a part.
#pragma once

#include <cstddef>

#if defined(_WIN32)
// The wide characters of a name the store handles, its NUL among them.
inline constexpr std::size_t windows_name_max = 1024;
#else
#include <sys/stat.h>
#endif

// Where the file goes, found once by the name the user gave; every later
// step (the lock check, the write, the rename) works from what is here and
// never walks the name again. The fields are the store's own: the lock
// check reaches the file through the functions below.
struct store_target {
#if defined(_WIN32)
    // The file: the name given, widened, with ".\" before a bare name so
    // that it stays relative to the current folder; or, for a link, the
    // file it leads to, in full as the system names it.
    wchar_t name[windows_name_max] = {};
    std::size_t folder_length = 0;  // of name's folder, with its separator
    void* file = nullptr;           // the earlier file, open for writing; null: none yet
    bool on_disk = true;            // false for a device or a pipe
    bool in_place = false;          // may be written but not replaced
    void* turn = nullptr;           // this run's turn at storing the file, from find_target to store_file
    // The name the user gave, or the file a link leads to, in UTF-8.
    char shown[3 * windows_name_max] = {};
#else
    int file = -1;            // the earlier file, open for writing; -1: none yet
    struct stat status = {};  // the earlier file's
    // The folder that holds the file under folder_name, checked to hold
    // that very file; -1 when none could be (the sheet is then written in
    // place through file). AT_FDCWD for the current folder.
    // Both names are set by find_target, which starts them empty.
    int folder = -1;
    char folder_name[256];
    // The file's name as the kernel reached it, for messages and for the
    // lock beside it; the name the user gave when no other can be told.
    char shown[4096];
#endif
};

// The longest name of a target's file that messages show, and its NUL.
inline constexpr std::size_t store_name_max = sizeof store_target::shown;

// How storing went; the run says it.
enum class store_status : unsigned char {
    stored,        // found, or every byte reached the file
    open_error,    // the kernel refused the file, or no new file could be made there
    write_error,   // a byte, the flush or the close failed, or no room was left; an earlier file is as it was
    in_use,        // another program holds the file open without sharing it (Windows); nothing was written
    read_only,     // the file is marked read-only (Windows); nothing was written
    name_changed,  // what has the name changed hands while the new file was made: to be found again
};

// Finds where the file at path goes, opening an earlier file as
// `echo x > path` opens it: stored, or open_error where the kernel refuses.
store_status find_target(const char* path, store_target* target);

// Puts the length bytes at target whole and lets go of it; an earlier file
// is left as it was unless the status is stored. Over a file size limit
// the caller is to have SIGXFSZ ignored, so that a write fails instead.
store_status store_file(store_target* target, const char* bytes, std::size_t length);

// What the lock check needs of a target that was found.

// The name by which messages show the target's file.
const char* shown_name(const store_target& target);

#if defined(_WIN32)
// LibreOffice's lock beside the target's earlier file (spreadsheet_lock.hpp):
// false when there is no earlier file or no file by that name; else
// *handle is a handle to read it and its owner, or null when this user may
// not open it.
bool open_lock_beside(const store_target& target, void** handle);
#else
// The earlier file's status, or nullptr when there is none.
const struct stat* earlier_file(const store_target& target);

// LibreOffice's lock beside the target's earlier file (spreadsheet_lock.hpp),
// looked at as the file it is: no link followed, nothing but a regular
// file opened, no wait. False when there is no earlier file or no regular
// file by that name; else *status is the lock's and *fd a descriptor to
// read it, or -1 when this user may not open it.
bool open_lock_beside(const store_target& target, struct stat* status, int* fd);
#endif
