// Storing the sheet whole, as the platform lets it be: a reader or a run
// beside this one sees the earlier file or the new one, never a part.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(_WIN32)
// Windows' MAX_PATH, without all of <windows.h> in every file.
inline constexpr std::size_t windows_max_path = 260;
#else
#include <sys/stat.h>
#endif

// Where the sheet goes, found once by the name the user gave; every later
// step (the lock check, the write, the rename) works from what is here and
// never walks the name again.
struct sheet_target {
#if defined(_WIN32)
    // The file behind the name, links followed, in full, as the system
    // names it: within MAX_PATH, with room for a long name's prefix.
    char file[windows_max_path + 8] = {};
    bool on_disk = true;  // false for a device or a pipe
    // The name the user gave, or file for a link.
    char shown[windows_max_path + 8] = {};
#else
    int file = -1;            // the earlier file, open for writing; -1: none yet
    struct stat status = {};  // the earlier file's
    // The folder that holds the file under folder_name, checked to hold
    // that very file; -1 when none could be (the sheet is then written in
    // place through file). AT_FDCWD for the current folder.
    // Both names are set by find_sheet_target, which starts them empty.
    int folder = -1;
    char folder_name[256];
    // The file's name as the kernel reached it, for messages and for the
    // lock beside it; the name the user gave when no other can be told.
    char shown[4096];
#endif
};

// Finds where the sheet at path goes, opening an earlier file as
// `echo x > path` opens it. False, with "File open error" on standard
// output, when the kernel refuses.
bool find_sheet_target(const char* path, sheet_target* target);

// Puts the length bytes at target whole and lets go of it. Returns 0 when
// every byte reached the file; otherwise prints "File open error" or
// "File write error" on standard output and returns 1, leaving an earlier
// file as it was.
int store_sheet(sheet_target* target, const char* bytes, std::size_t length);

// find_sheet_target and store_sheet in one.
int store_sheet_at(const char* path, const char* bytes, std::size_t length);

// The shared part of the platforms' stores.

// Writes the bytes to file and closes it; false when a byte, the flush or
// the close failed.
bool put_sheet(std::FILE* file, const char* bytes, std::size_t length);

// put_sheet for a file opened where the sheet stays (file null: it could
// not be opened). Returns 0, or reports the error and returns 1.
int put_sheet_in_place(std::FILE* file, const char* bytes, std::size_t length);

// "File open error" / "File write error" on standard output.
void report_open_error();
void report_write_error();
