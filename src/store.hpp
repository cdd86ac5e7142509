// Storing a file whole (the sheet, the page), as the platform lets it be: a
// reader or a run beside this one sees the earlier file or the new one,
// never a part.
#pragma once

#include <cstddef>

#if defined(_WIN32)
// Windows' MAX_PATH, without all of <windows.h> in every file.
inline constexpr std::size_t windows_max_path = 260;
#else
#include <sys/stat.h>
#endif

// Where the file goes, found once by the name the user gave; every later
// step (the lock check, the write, the rename) works from what is here and
// never walks the name again.
struct store_target {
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
    stored,       // found, or every byte reached the file
    open_error,   // the kernel refused the file, or no new file could be made there
    write_error,  // a byte, the flush or the close failed; an earlier file is as it was
};

// Finds where the file at path goes, opening an earlier file as
// `echo x > path` opens it: stored, or open_error where the kernel refuses.
store_status find_target(const char* path, store_target* target);

// Puts the length bytes at target whole and lets go of it; an earlier file
// is left as it was unless the status is stored.
store_status store_file(store_target* target, const char* bytes, std::size_t length);
