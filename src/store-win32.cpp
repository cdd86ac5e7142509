// Windows: the sheet goes to a file of its own beside nolt.csv, under a
// name of random letters that the tool makes itself, and takes its place
// with one ReplaceFile (MoveFileEx for a new sheet), so that a failed write
// leaves the earlier sheet as it was and two runs at once leave one whole
// sheet. ReplaceFile keeps the replaced file's ACL, attributes and
// streams, as a write in place would.
//
// Every name is wide, and relative to the current folder but for the file
// that a link leads to, which the system names in full: no name is ever
// converted to the code page, whose best-fit letters could make another
// folder of it (a backslash for U+FF3C, a for U+0101) or none at all.
//
// A sheet that another program holds open without sharing it (as Excel
// holds the sheet it shows) is found before anything is made: in_use. A
// sheet that the user may write but not replace (in a folder she may not
// write) is written in place.
#define _CRT_RAND_S  // rand_s: the system's randomness
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "decimal.hpp"
#include "spreadsheet_lock.hpp"
#include "store.hpp"

namespace {

// Every use of the file left to the other programs and runs.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The length of path's folder, with its separator; 0 for none.
std::size_t folder_length_of(const wchar_t* path) {
    std::size_t folder = 0;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        if (path[i] == L'\\' || path[i] == L'/') {
            folder = i + 1;
        }
    }
    return folder;
}

// The ASCII name widened into wide (windows_name_max characters), ".\"
// before a name without a folder; false for one that is not ASCII or does
// not fit.
bool widen(const char* name, wchar_t* wide) {
    std::size_t at = 0;
    if (std::strchr(name, '\\') == nullptr && std::strchr(name, '/') == nullptr) {
        wide[at++] = L'.';
        wide[at++] = L'\\';
    }
    for (; *name != '\0'; ++name) {
        if (static_cast<unsigned char>(*name) >= 0x80 || at + 1 >= windows_name_max) {
            return false;
        }
        wide[at++] = static_cast<wchar_t>(*name);
    }
    wide[at] = L'\0';
    return true;
}

// The usual form of a name that GetFinalPathNameByHandle gives (without
// "\\?\", "\\?\UNC\" as "\\").
const wchar_t* without_long_prefix(wchar_t* path) {
    if (std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        path[6] = L'\\';
        return path + 6;
    }
    return std::wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
}

// A number for the file at folder\name, the same however the case of its
// letters is spelt, for the turn's name.
unsigned long long turn_of(const wchar_t* folder, const wchar_t* name) {
    unsigned long long hash = 14695981039346656037ULL;
    const wchar_t* const parts[] = {folder, L"\\", name};
    for (const wchar_t* part : parts) {
        for (const wchar_t* c = part; *c != L'\0'; ++c) {
            const wchar_t folded = *c >= L'A' && *c <= L'Z' ? static_cast<wchar_t>(*c - L'A' + L'a')
                                   : *c == L'/'             ? L'\\'
                                                            : *c;
            hash = (hash ^ static_cast<unsigned long long>(folded)) * 1099511628211ULL;
        }
    }
    return hash;
}

// True when the final path of the file (from GetFinalPathNameByHandle, in
// its usual form) is current\name: the name given is no link.
bool is_named_file(const wchar_t* final_path, const wchar_t* current, const wchar_t* name) {
    wchar_t expected[windows_name_max];
    const std::size_t current_length = std::wcslen(current);
    const std::size_t name_length = std::wcslen(name);
    if (current_length == 0 || current_length + 1 + name_length >= windows_name_max) {
        return false;
    }
    std::wmemcpy(expected, current, current_length);
    std::size_t at = current_length;
    if (expected[at - 1] != L'\\') {
        expected[at++] = L'\\';
    }
    std::wmemcpy(expected + at, name, name_length + 1);
    return CompareStringOrdinal(final_path, -1, expected, -1, TRUE) == CSTR_EQUAL;
}

// The wide text as UTF-8 into shown, of size bytes; "" when it does not fit.
void as_utf8(const wchar_t* text, char* shown, std::size_t size) {
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, shown, static_cast<int>(size), nullptr, nullptr) == 0) {
        shown[0] = '\0';
    }
}

// Writes all the bytes to file at its position; false when the system
// refused a part.
bool write_all(HANDLE file, const char* bytes, std::size_t length) {
    while (length > 0) {
        DWORD written = 0;
        const DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        if (WriteFile(file, bytes, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        bytes += written;
        length -= written;
    }
    return true;
}

// Writes the bytes where the file is (a device, a pipe, a file that may
// not be replaced): in first, then the file cut to their length, so that a
// write that fails at once leaves the earlier one. Closes file.
store_status write_in_place(HANDLE file, bool on_disk, const char* bytes, std::size_t length) {
    bool written = write_all(file, bytes, length);
    if (written && on_disk) {
        written = SetEndOfFile(file) != 0;
    }
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? store_status::stored : store_status::write_error;
}

// A new file beside the target's, ".NAME.XXXXXX" with six random letters,
// its name into temporary (windows_name_max characters); null, the error
// left for GetLastError, when none can be made.
HANDLE make_temporary(const store_target& target, wchar_t* temporary) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const wchar_t* base = target.name + target.folder_length;
    const std::size_t base_length = std::wcslen(base);
    if (target.folder_length + base_length + 9 > windows_name_max) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::wmemcpy(temporary, target.name, target.folder_length);
    wchar_t* at = temporary + target.folder_length;
    *at++ = L'.';
    std::wmemcpy(at, base, base_length);
    at += base_length;
    *at++ = L'.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (int i = 0; i < 6; ++i) {
            unsigned int random = 0;
            // A failure leaves 0: CREATE_NEW still settles a name that is taken.
            (void)rand_s(&random);
            at[i] = static_cast<wchar_t>(alphabet[random % (sizeof alphabet - 1)]);
        }
        at[6] = L'\0';
        HANDLE file =
            CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return nullptr;
}

// Lets the earlier sheet's handle go, as the replacing needs it closed.
void let_go(store_target* target) {
    if (target->file != nullptr) {
        (void)CloseHandle(target->file);
        target->file = nullptr;
    }
}

}  // namespace

store_status find_target(const char* path, store_target* target) {
    if (!widen(path, target->name) || std::strlen(path) >= sizeof target->shown) {
        return store_status::open_error;
    }
    target->folder_length = folder_length_of(target->name);
    std::memcpy(target->shown, path, std::strlen(path) + 1);
    // The current folder in full: a link is told by it, and the turn.
    wchar_t current[windows_name_max];
    const DWORD current_length = GetCurrentDirectoryW(windows_name_max, current);
    if (current_length == 0 || current_length >= windows_name_max) {
        current[0] = L'\0';
    }
    const wchar_t* given =
        target->name[0] == L'.' && target->name[1] == L'\\' ? target->name + 2 : target->name;
    target->turn = turn_of(current, given);

    // Opened asking for what the replacing needs, so that a program
    // holding the sheet without sharing it is found before anything is
    // made. One reading it (the opener of a run just before) lets go
    // within moments; one showing it does not.
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) {
            Sleep(50);
        }
        target->in_place = false;
        file = CreateFileW(target->name, GENERIC_WRITE | DELETE, share_all, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (error == ERROR_ACCESS_DENIED) {
            // Not for this user to replace, but perhaps to write.
            target->in_place = true;
            file = CreateFileW(target->name, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        }
        if (error != ERROR_SHARING_VIOLATION) {
            break;
        }
    }
    if (error == ERROR_FILE_NOT_FOUND) {
        return store_status::stored;  // nothing there: the new sheet appears whole
    }
    if (error == ERROR_SHARING_VIOLATION) {
        return store_status::in_use;
    }
    if (file == INVALID_HANDLE_VALUE) {
        return store_status::open_error;
    }
    target->file = file;
    target->on_disk = GetFileType(file) == FILE_TYPE_DISK;
    // A link: the file it leads to gets the sheet, and the link stays a
    // link. A name whose file the system cannot name is its own.
    wchar_t final_path[windows_name_max];
    const DWORD final_length =
        GetFinalPathNameByHandleW(file, final_path, windows_name_max, FILE_NAME_NORMALIZED);
    if (!target->on_disk || final_length == 0 || final_length >= windows_name_max) {
        return store_status::stored;
    }
    const wchar_t* usual = without_long_prefix(final_path);
    if (!is_named_file(usual, current, given)) {
        as_utf8(usual, target->shown, sizeof target->shown);
        if (target->shown[0] == '\0') {
            return store_status::open_error;
        }
        // The long form, which lifts MAX_PATH from the calls.
        (void)GetFinalPathNameByHandleW(file, target->name, windows_name_max, FILE_NAME_NORMALIZED);
        target->folder_length = folder_length_of(target->name);
        target->turn = turn_of(usual, L"");
    }
    return store_status::stored;
}

store_status store_file(store_target* target, const char* bytes, std::size_t length) {
    HANDLE earlier = target->file;
    if (earlier != nullptr && (!target->on_disk || target->in_place)) {
        target->file = nullptr;
        return write_in_place(earlier, target->on_disk, bytes, length);
    }
    wchar_t temporary[windows_name_max];
    HANDLE made = make_temporary(*target, temporary);
    if (made == nullptr) {
        // A folder that only lets the file itself be written.
        const DWORD error = GetLastError();
        if (earlier != nullptr && error == ERROR_ACCESS_DENIED) {
            target->file = nullptr;
            return write_in_place(earlier, true, bytes, length);
        }
        let_go(target);
        return store_status::open_error;
    }
    const bool written = write_all(made, bytes, length);
    if (CloseHandle(made) == 0 || !written) {
        (void)DeleteFileW(temporary);
        let_go(target);
        return store_status::write_error;
    }
    // The earlier sheet's attributes, given again after: Windows'
    // ReplaceFile keeps them, Wine's takes the new file's.
    bool exists = earlier != nullptr;
    BY_HANDLE_FILE_INFORMATION about = {};
    const bool known = exists && GetFileInformationByHandle(earlier, &about) != 0;
    let_go(target);

    // Runs beside this one take turns at the replacing: ReplaceFile moves
    // the earlier sheet aside first, and two at once could leave that aside.
    wchar_t turn_name[sizeof "Local\\rururid-sheet-" + 20];
    char digits[21];
    *append_decimal(digits, target->turn) = '\0';
    std::wmemcpy(turn_name, L"Local\\rururid-sheet-", sizeof "Local\\rururid-sheet-" - 1);
    for (std::size_t i = 0; i < sizeof digits; ++i) {
        turn_name[sizeof "Local\\rururid-sheet-" - 1 + i] = static_cast<wchar_t>(digits[i]);
        if (digits[i] == '\0') {
            break;
        }
    }
    HANDLE turn = CreateMutexW(nullptr, FALSE, turn_name);
    if (turn != nullptr) {
        (void)WaitForSingleObject(turn, 5000);
    }
    // A program may open the sheet meanwhile (an opener reading it, a run
    // beside this one replacing it): it lets go within moments.
    bool replaced = false;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20 && !replaced; ++attempt) {
        if (attempt > 0) {
            Sleep(50);
        }
        replaced = exists ? ReplaceFileW(target->name, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                         nullptr, nullptr) != 0
                          : MoveFileExW(temporary, target->name, MOVEFILE_REPLACE_EXISTING) != 0;
        error = replaced ? ERROR_SUCCESS : GetLastError();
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
        (void)DeleteFileW(temporary);
        return error == ERROR_SHARING_VIOLATION ? store_status::in_use : store_status::open_error;
    }
    if (exists && known) {
        (void)SetFileAttributesW(target->name, about.dwFileAttributes);
    }
    return store_status::stored;
}

const char* shown_name(const store_target& target) {
    return target.shown;
}

bool open_lock_beside(const store_target& target, void** handle) {
    *handle = nullptr;
    // No earlier file, nothing that LibreOffice could be showing.
    if (target.file == nullptr) {
        return false;
    }
    wchar_t lock[lock_name_size(windows_name_max)];
    lock_file_name(target.name, std::wcslen(target.name), lock);
    const DWORD attributes = GetFileAttributesW(lock);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    HANDLE file = CreateFileW(lock, GENERIC_READ | READ_CONTROL, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        (void)CloseHandle(file);
        return false;
    }
    *handle = file == INVALID_HANDLE_VALUE ? nullptr : file;
    return true;
}
