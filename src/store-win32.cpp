// Windows: the sheet goes to a temporary file beside nolt.csv and takes its
// place with one ReplaceFile (MoveFileEx for a new sheet), so that a failed
// write leaves the earlier sheet as it was and two runs at once leave one
// whole sheet. ReplaceFile keeps the replaced file's ACL, attributes and
// streams, as a write in place would. A sheet held open
// by the spreadsheet cannot be replaced: that is "File open error", as it
// always was.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "decimal.hpp"
#include "store.hpp"

namespace {

static_assert(windows_max_path == MAX_PATH);

// Copies text into a buffer of size bytes; false when it does not fit.
bool copy_name(char* buffer, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

// The usual form of a name that GetFinalPathNameByHandle gives, into
// usual, which holds as many bytes as path.
void without_long_prefix(const char* path, char* usual) {
    if (std::strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
        usual[0] = '\\';
        usual[1] = '\\';
        std::strcpy(usual + 2, path + 8);
    } else if (std::strncmp(path, "\\\\?\\", 4) == 0) {
        std::strcpy(usual, path + 4);
    } else {
        std::strcpy(usual, path);
    }
}

// The file that path names once links are followed, into file of
// MAX_PATH + 8 bytes: the link stays a link and its target gets the sheet.
// Full paths throughout; "" when path cannot be named. *on_disk is false
// for a device or a pipe, which is written where it is.
void file_behind(const char* path, char* file, bool* on_disk) {
    *on_disk = true;
    file[0] = '\0';
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        return;
    }
    std::memcpy(file, full, length + 1);
    HANDLE handle = CreateFileA(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *on_disk = false;
        (void)CloseHandle(handle);
        return;
    }
    char final_path[MAX_PATH + 8];
    DWORD final_length =
        GetFinalPathNameByHandleA(handle, final_path, sizeof final_path, FILE_NAME_NORMALIZED);
    (void)CloseHandle(handle);
    if (final_length == 0 || final_length >= sizeof final_path) {
        return;
    }
    without_long_prefix(final_path, file);
}

// The folder of path with its separator, or ".", into folder, which holds
// as many bytes as path.
void folder_of(const char* path, char* folder) {
    const char* separator = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            separator = c;
        }
    }
    if (separator == nullptr) {
        std::strcpy(folder, ".");
        return;
    }
    const auto length = static_cast<std::size_t>(separator - path) + 1;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

// A name for the turn of the runs that replace the sheet at path: the same
// for the same file however it is spelt, within this session.
void turn_name(const char* path, char* name) {
    unsigned long long hash = 14695981039346656037ULL;
    for (const char* c = path; *c != '\0'; ++c) {
        const char folded = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a')
                            : *c == '/'            ? '\\'
                                                   : *c;
        hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ULL;
    }
    static constexpr char prefix[] = "Local\\rururid-sheet-";
    std::memcpy(name, prefix, sizeof prefix - 1);
    name += sizeof prefix - 1;
    *append_decimal(name, hash) = '\0';
}

// Writes the bytes to file and closes it; false when a byte, the flush or
// the close failed.
bool put_bytes(std::FILE* file, const char* bytes, std::size_t length) {
    // A full disk or a broken device often shows only when the buffer is
    // flushed. The flush is checked on its own: Windows' C runtime reports a
    // failed flush from fflush but not from the fclose that does it.
    bool written = std::fwrite(bytes, 1, length, file) == length;
    bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    bool closed = std::fclose(file) == 0;
    return written && flushed && closed;
}

// Devices and folders are written where they are (a folder fails to
// open), never replaced.
store_status write_in_place(const char* path, const char* bytes, std::size_t length) {
    // Binary mode: the CR LF line ends are in the bytes already.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return store_status::open_error;
    }
    return put_bytes(file, bytes, length) ? store_status::stored : store_status::write_error;
}

}  // namespace

store_status find_target(const char* path, store_target* target) {
    file_behind(path, target->file, &target->on_disk);
    if (target->file[0] == '\0') {
        return store_status::open_error;
    }
    const DWORD attributes = GetFileAttributesA(path);
    const bool link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The sheet's own name fits; a longer one is refused like one that
    // cannot be named in full.
    if (!copy_name(target->shown, sizeof target->shown, link ? target->file : path)) {
        return store_status::open_error;
    }
    return store_status::stored;
}

store_status store_file(store_target* place, const char* bytes, std::size_t length) {
    const char* target = place->file;
    if (!place->on_disk) {
        return write_in_place(target, bytes, length);
    }
    DWORD attributes = GetFileAttributesA(target);
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return write_in_place(target, bytes, length);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return store_status::open_error;
    }

    char temporary[MAX_PATH];
    char folder[sizeof place->file];
    folder_of(target, folder);
    if (GetTempFileNameA(folder, "nlt", 0, temporary) == 0) {
        // A folder that only lets the file itself be written.
        if (exists) {
            return write_in_place(target, bytes, length);
        }
        return store_status::open_error;
    }
    std::FILE* file = std::fopen(temporary, "wb");
    if (file == nullptr) {
        (void)DeleteFileA(temporary);
        return store_status::open_error;
    }
    if (!put_bytes(file, bytes, length)) {
        (void)DeleteFileA(temporary);
        return store_status::write_error;
    }
    // A file that another program has open cannot be replaced. An opener
    // reading the sheet, or a run beside this one replacing it, lets go
    // within moments; a spreadsheet holding it does not, and that is
    // reported once the moment has passed.
    // Runs beside this one take turns at the replacing: ReplaceFile moves
    // the earlier sheet aside first, and two at once could leave that aside.
    char turn_for[sizeof "Local\\rururid-sheet-" + 20];
    turn_name(target, turn_for);
    HANDLE turn = CreateMutexA(nullptr, FALSE, turn_for);
    if (turn != nullptr) {
        (void)WaitForSingleObject(turn, 5000);
    }
    bool replaced = false;
    for (int attempt = 0; attempt < 20 && !replaced; ++attempt) {
        if (attempt > 0) {
            Sleep(50);
        }
        replaced = exists ? ReplaceFileA(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                         nullptr) != 0
                          : MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING) != 0;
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
        return store_status::open_error;
    }
    // ReplaceFile keeps them on Windows itself; said again for the
    // implementations that take the new file's (Wine's).
    if (exists) {
        (void)SetFileAttributesA(target, attributes);
    }
    return store_status::stored;
}
