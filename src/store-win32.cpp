// Windows: the sheet goes to a temporary file beside nolt.csv and takes its
// place with one ReplaceFile (MoveFileEx for a new sheet), so that a failed
// write leaves the earlier sheet as it was and two runs at once leave one
// whole sheet. ReplaceFile keeps the replaced file's ACL, attributes and
// streams, as a write in place would. A sheet held open
// by the spreadsheet cannot be replaced: that is "File open error", as it
// always was.
#include <windows.h>

#include <string>

#include "store.hpp"

namespace {

// The usual form of a name that GetFinalPathNameByHandle gives.
std::string without_long_prefix(const std::string& path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        return "\\\\" + path.substr(8);
    }
    if (path.rfind("\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

// The file that path names once links are followed: the link stays a link
// and its target gets the sheet. Full paths throughout; "" when path cannot
// be named. *on_disk is false for a device or a pipe, which is written
// where it is.
std::string file_behind(const char* path, bool* on_disk) {
    *on_disk = true;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        return "";
    }
    HANDLE file = CreateFileA(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return full;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        *on_disk = false;
        (void)CloseHandle(file);
        return full;
    }
    char final_path[MAX_PATH + 8];
    DWORD final_length = GetFinalPathNameByHandleA(file, final_path, sizeof final_path, FILE_NAME_NORMALIZED);
    (void)CloseHandle(file);
    if (final_length == 0 || final_length >= sizeof final_path) {
        return full;
    }
    return without_long_prefix(final_path);
}

std::string folder_of(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? "." : path.substr(0, separator + 1);
}

// A name for the turn of the runs that replace the sheet at path: the same
// for the same file however it is spelt, within this session.
std::string turn_name(const std::string& path) {
    unsigned long long hash = 14695981039346656037ULL;
    for (char c : path) {
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
        hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ULL;
    }
    return "Local\\rururid-sheet-" + std::to_string(hash);
}

// Devices and folders are written where they are (a folder fails to
// open), never replaced.
int write_in_place(const std::string& path, const char* bytes, std::size_t length) {
    // Binary mode: the CR LF line ends are in the bytes already.
    return put_sheet_in_place(std::fopen(path.c_str(), "wb"), bytes, length);
}

}  // namespace

bool find_sheet_target(const char* path, sheet_target* target) {
    target->file = file_behind(path, &target->on_disk);
    if (target->file.empty()) {
        report_open_error();
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path);
    const bool link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    target->shown = link ? target->file : path;
    return true;
}

int store_sheet(sheet_target* place, const char* bytes, std::size_t length) {
    const std::string& target = place->file;
    if (!place->on_disk) {
        return write_in_place(target, bytes, length);
    }
    DWORD attributes = GetFileAttributesA(target.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return write_in_place(target, bytes, length);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        report_open_error();
        return 1;
    }

    char temporary[MAX_PATH];
    if (GetTempFileNameA(folder_of(target).c_str(), "nlt", 0, temporary) == 0) {
        // A folder that only lets the file itself be written.
        if (exists) {
            return write_in_place(target, bytes, length);
        }
        report_open_error();
        return 1;
    }
    std::FILE* file = std::fopen(temporary, "wb");
    if (file == nullptr) {
        (void)DeleteFileA(temporary);
        report_open_error();
        return 1;
    }
    if (!put_sheet(file, bytes, length)) {
        (void)DeleteFileA(temporary);
        report_write_error();
        return 1;
    }
    // A file that another program has open cannot be replaced. An opener
    // reading the sheet, or a run beside this one replacing it, lets go
    // within moments; a spreadsheet holding it does not, and that is
    // reported once the moment has passed.
    // Runs beside this one take turns at the replacing: ReplaceFile moves
    // the earlier sheet aside first, and two at once could leave that aside.
    HANDLE turn = CreateMutexA(nullptr, FALSE, turn_name(target).c_str());
    if (turn != nullptr) {
        (void)WaitForSingleObject(turn, 5000);
    }
    bool replaced = false;
    for (int attempt = 0; attempt < 20 && !replaced; ++attempt) {
        if (attempt > 0) {
            Sleep(50);
        }
        replaced = exists ? ReplaceFileA(target.c_str(), temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                         nullptr, nullptr) != 0
                          : MoveFileExA(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        DWORD error = replaced ? ERROR_SUCCESS : GetLastError();
        // A run beside this one may have removed the sheet meanwhile.
        if (error == ERROR_FILE_NOT_FOUND && exists) {
            exists = false;
            continue;
        }
        if (error != ERROR_SUCCESS && error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            break;
        }
    }
    if (turn != nullptr) {
        (void)ReleaseMutex(turn);
        (void)CloseHandle(turn);
    }
    if (!replaced) {
        (void)DeleteFileA(temporary);
        report_open_error();
        return 1;
    }
    // ReplaceFile keeps them on Windows itself; said again for the
    // implementations that take the new file's (Wine's).
    if (exists) {
        (void)SetFileAttributesA(target.c_str(), attributes);
    }
    return 0;
}
