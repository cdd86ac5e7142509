// Windows: the sheet goes to a file of its own beside nolt.csv, under a
// name of random letters that the tool makes itself, which then takes the
// name by one rename through its handle, so that a failed write leaves the
// earlier sheet as it was, two runs at once leave one whole sheet, and a
// reader finds the earlier sheet or the new one under the name, never
// neither. The new file is given first what the earlier one has and a
// write in place would keep: its ACL, attributes and creation time. A
// sheet of another owner, which no new file of this user can be given, is
// written in place, as `>` writes it; so is one whose new file cannot be
// made (no room, a name too long for the folder) or cannot take the name
// (a program holds it open that lets it be written but not replaced).
//
// Every name is wide, and relative to the current folder but for the file
// that a link leads to, which the system names in full: no name is ever
// converted to the code page, whose best-fit letters could make another
// folder of it (a backslash for U+FF3C, a for U+0101) or none at all.
//
// A sheet that another program holds open without sharing its writing (as
// Excel holds the sheet it shows) is found before anything is made:
// in_use; one marked read-only: read_only. A sheet that the user may write
// but not replace (in a folder she may not write) is written in place.
#define _CRT_RAND_S  // rand_s: the system's randomness
#include <windows.h>
// After windows.h, whose types it uses.
#include <aclapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "decimal.hpp"
#include "spreadsheet_lock.hpp"
#include "store.hpp"

namespace {

// Every use of the file left to the other programs and runs.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileRenameInfoEx, of Windows 10 1607 and later, which MinGW's headers
// declare only for a _WIN32_WINNT that none reaches.
constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The waits for a program that holds the file for a moment (an opener
// reading it, a run beside this one): 20 looks, 50 ms apart.
constexpr int looks = 20;
constexpr DWORD between_looks = 50;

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

// True when path (a final path in its usual form, or a name on a volume)
// is folder\name: the name given is no link.
bool is_named_file(const wchar_t* path, const wchar_t* folder, const wchar_t* name) {
    wchar_t expected[windows_name_max];
    const std::size_t folder_length = std::wcslen(folder);
    const std::size_t name_length = std::wcslen(name);
    if (folder_length == 0 || folder_length + 1 + name_length >= windows_name_max) {
        return false;
    }
    std::wmemcpy(expected, folder, folder_length);
    std::size_t at = folder_length;
    if (expected[at - 1] != L'\\') {
        expected[at++] = L'\\';
    }
    std::wmemcpy(expected + at, name, name_length + 1);
    return CompareStringOrdinal(path, -1, expected, -1, TRUE) == CSTR_EQUAL;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Where the system cannot give the final path of file, opened by name
// (Windows' beyond the buffer, Wine's beyond MAX_PATH): true when the name
// is no link to it. The name opened as a link itself must be that very
// file, and the file's name on its volume must be the current folder's
// with the name: Wine shows no link of Unix as one, so that the second
// look is what tells there. Anything else counts as a link.
bool name_is_the_file(HANDLE file, const wchar_t* name, const wchar_t* current, const wchar_t* given) {
    HANDLE itself = CreateFileW(name, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (itself == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION named = {};
    BY_HANDLE_FILE_INFORMATION opened = {};
    const bool same = GetFileInformationByHandle(itself, &named) != 0 &&
                      GetFileInformationByHandle(file, &opened) != 0 && same_file(named, opened);
    (void)CloseHandle(itself);
    if (!same) {
        return false;
    }
    // The name on the volume, without the drive: "\a\nolt.csv" for
    // C:\a\nolt.csv, "\server\share\a\nolt.csv" for \\server\share\a's.
    alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + windows_name_max * sizeof(wchar_t)];
    auto* on_volume = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (GetFileInformationByHandleEx(file, FileNameInfo, on_volume, sizeof buffer) == 0 ||
        on_volume->FileNameLength / sizeof(wchar_t) >= windows_name_max) {
        return false;
    }
    wchar_t path[windows_name_max];
    const std::size_t length = on_volume->FileNameLength / sizeof(wchar_t);
    std::wmemcpy(path, on_volume->FileName, length);
    path[length] = L'\0';
    const wchar_t* folder = current[0] != L'\0' && current[1] == L':'    ? current + 2
                            : current[0] == L'\\' && current[1] == L'\\' ? current + 1
                                                                         : nullptr;
    return folder != nullptr && is_named_file(path, folder, given);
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

// Removes a file that this run made, by its handle, and lets it go; one
// given the read-only mark is let go of it first.
void discard(HANDLE made) {
    FILE_BASIC_INFO plain = {};
    plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)SetFileInformationByHandle(made, FileBasicInfo, &plain, sizeof plain);
    FILE_DISPOSITION_INFO remove = {};
    remove.DeleteFile = TRUE;
    (void)SetFileInformationByHandle(made, FileDispositionInfo, &remove, sizeof remove);
    (void)CloseHandle(made);
}

// A new file beside the target's, ".NAME.XXXXXX" with six random letters,
// its name into temporary (windows_name_max characters), open to be
// written, given an ACL and renamed; null, the error left for
// GetLastError, when none can be made.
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
        HANDLE file = CreateFileW(temporary, GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, share_all,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool same_acl(const ACL* a, const ACL* b) {
    return a == b ||
           (a != nullptr && b != nullptr && a->AclSize == b->AclSize && std::memcmp(a, b, a->AclSize) == 0);
}

// Gives made what the earlier sheet has that a write in place would keep:
// its ACL (as it stands, inherited entries and all), attributes and
// creation time. False when the earlier sheet has another owner, which a
// file of this user cannot be given. A file system without ACLs (FAT) has
// none to keep.
bool keep_what_the_earlier_has(HANDLE earlier, HANDLE made) {
    constexpr SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSID had_owner = nullptr;
    PSID has_owner = nullptr;
    PACL had_acl = nullptr;
    PACL has_acl = nullptr;
    PSECURITY_DESCRIPTOR had = nullptr;
    PSECURITY_DESCRIPTOR has = nullptr;
    bool kept = true;
    if (GetSecurityInfo(earlier, SE_FILE_OBJECT, parts, &had_owner, nullptr, &had_acl, nullptr, &had) ==
            ERROR_SUCCESS &&
        GetSecurityInfo(made, SE_FILE_OBJECT, parts, &has_owner, nullptr, &has_acl, nullptr, &has) ==
            ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL had_control = 0;
        SECURITY_DESCRIPTOR_CONTROL has_control = 0;
        DWORD revision = 0;
        (void)GetSecurityDescriptorControl(had, &had_control, &revision);
        (void)GetSecurityDescriptorControl(has, &has_control, &revision);
        if (had_owner != nullptr && has_owner != nullptr && EqualSid(had_owner, has_owner) == 0) {
            kept = false;
        } else if (!same_acl(had_acl, has_acl) ||
                   (had_control & SE_DACL_PROTECTED) != (has_control & SE_DACL_PROTECTED)) {
            // Only where it differs: Wine makes the Unix mode of an ACL,
            // and would give a sheet of mode 0644 the execute bits.
            kept = SetKernelObjectSecurity(made, DACL_SECURITY_INFORMATION, had) != 0;
        }
    }
    (void)LocalFree(had);
    (void)LocalFree(has);
    FILE_BASIC_INFO basic = {};
    if (kept && GetFileInformationByHandleEx(earlier, FileBasicInfo, &basic, sizeof basic) != 0) {
        // The attributes that may be set (read-only among them, which
        // Wine lets root write through); the times but its creation are
        // the new file's.
        constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                   FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
        FILE_BASIC_INFO given = {};
        given.CreationTime = basic.CreationTime;
        given.FileAttributes = basic.FileAttributes & settable;
        if (given.FileAttributes == 0) {
            given.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        (void)SetFileInformationByHandle(made, FileBasicInfo, &given, sizeof given);
    }
    return kept;
}

// Gives made the name, through its handle, in one step: replacing what
// has it where replace is set, else only while nothing has it. A rename
// with POSIX semantics (Windows 10 1607 and later, on NTFS) also replaces
// a file that others hold open sharing its deletion. Where the system has
// none (older Windows, FAT, a network folder, Wine, which says
// ERROR_INVALID_PARAMETER), *posix is cleared and the rename of old is
// taken, as atomic for whoever looks at the name, which refuses a file
// that anyone holds open, the caller too. The error is left for
// GetLastError.
bool rename_over(HANDLE made, const wchar_t* name, bool replace, bool* posix) {
    const std::size_t length = std::wcslen(name);
    alignas(
        FILE_RENAME_INFO) unsigned char buffer[sizeof(FILE_RENAME_INFO) + windows_name_max * sizeof(wchar_t)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    std::memset(buffer, 0, sizeof buffer);
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::wmemcpy(rename->FileName, name, length + 1);
    const auto size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
    if (replace && *posix) {
        rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        if (SetFileInformationByHandle(made, rename_info_ex, rename, size) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
            error != ERROR_INVALID_FUNCTION) {
            return false;
        }
        *posix = false;
    }
    rename->Flags = 0;
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    return SetFileInformationByHandle(made, FileRenameInfo, rename, size) != 0;
}

// Runs beside this one take turns at storing one file, from the open of
// the earlier sheet to its replacing: the rename of old refuses a file
// that another run holds open meanwhile, and two runs writing it in place
// at once would mix their bytes. The turn is the number's; null when none
// can be had, and after a wait of 5 s the run goes on without it.
HANDLE take_turn(unsigned long long number) {
    wchar_t turn_name[sizeof "Local\\rururid-sheet-" + 20];
    char digits[21];
    *append_decimal(digits, number) = '\0';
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
    return turn;
}

void let_turn_go(store_target* target) {
    if (target->turn != nullptr) {
        (void)ReleaseMutex(target->turn);
        (void)CloseHandle(target->turn);
        target->turn = nullptr;
    }
}

// A name that a new file could not take, though no file could be opened
// by it: a file made meanwhile, or a link that leads to nothing, whose
// file is made as `>` makes it, empty. Either way the name is to be looked
// at again.
store_status take_what_has_the_name(const store_target& target) {
    HANDLE file = CreateFileW(target.name, GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? store_status::in_use : store_status::open_error;
    }
    (void)CloseHandle(file);
    return store_status::name_changed;
}

// A sheet where no file had the name: a new file, written, that takes the
// name only while nothing has it. The name is taken by a hard link, where
// the file system has them, then the new file's own name goes: Wine's
// rename looks through a link that leads to nothing and would replace it.
// Where no new file can be made beside it, the sheet is made under its
// name, as `>` makes it.
store_status store_new(const store_target& target, const char* bytes, std::size_t length) {
    wchar_t temporary[windows_name_max];
    HANDLE made = make_temporary(target, temporary);
    if (made == nullptr) {
        made = CreateFileW(target.name, GENERIC_WRITE | DELETE, share_all, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                       ? take_what_has_the_name(target)
                       : store_status::open_error;
        }
        if (!write_all(made, bytes, length)) {
            discard(made);
            return store_status::write_error;
        }
        return CloseHandle(made) != 0 ? store_status::stored : store_status::write_error;
    }
    if (!write_all(made, bytes, length)) {
        discard(made);
        return store_status::write_error;
    }
    bool named = CreateHardLinkW(target.name, temporary, nullptr) != 0;
    DWORD error = named ? ERROR_SUCCESS : GetLastError();
    if (named) {
        discard(made);  // the new file's own name; the sheet keeps its file
        return store_status::stored;
    }
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        bool posix = false;
        named = rename_over(made, target.name, false, &posix);
        error = named ? ERROR_SUCCESS : GetLastError();
    }
    if (named) {
        return CloseHandle(made) != 0 ? store_status::stored : store_status::write_error;
    }
    discard(made);
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? take_what_has_the_name(target)
                                                                       : store_status::open_error;
}

// The earlier sheet replaced by a new file that has what it had; where
// that cannot be, written in place. Closes earlier.
store_status replace(const store_target& target, HANDLE earlier, const char* bytes, std::size_t length) {
    wchar_t temporary[windows_name_max];
    HANDLE made = make_temporary(target, temporary);
    if (made == nullptr) {
        // A folder that lets no file be made (no room, no right, a name
        // too long for it): `>` writes the sheet there.
        return write_in_place(earlier, true, bytes, length);
    }
    if (!write_all(made, bytes, length)) {
        discard(made);
        (void)CloseHandle(earlier);
        return store_status::write_error;
    }
    BY_HANDLE_FILE_INFORMATION about = {};
    if (GetFileInformationByHandle(earlier, &about) == 0 || !keep_what_the_earlier_has(earlier, made)) {
        discard(made);
        return write_in_place(earlier, true, bytes, length);
    }
    // The rename of old refuses a file that this run holds too.
    (void)CloseHandle(earlier);
    bool posix = true;
    DWORD error = ERROR_SUCCESS;
    for (int look = 0; look < looks; ++look) {
        if (look > 0) {
            Sleep(between_looks);
        }
        if (rename_over(made, target.name, true, &posix)) {
            return CloseHandle(made) != 0 ? store_status::stored : store_status::write_error;
        }
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    discard(made);
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
        return store_status::open_error;
    }
    // Held open all the while by a program that lets it be written but
    // not replaced: written in place, as `>` writes it, while the name
    // still leads to that very file.
    HANDLE again = CreateFileW(target.name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, share_all, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again == INVALID_HANDLE_VALUE) {
        const DWORD refused = GetLastError();
        return refused == ERROR_SHARING_VIOLATION ? store_status::in_use
               : refused == ERROR_FILE_NOT_FOUND  ? store_status::name_changed
                                                  : store_status::open_error;
    }
    BY_HANDLE_FILE_INFORMATION now = {};
    if (GetFileInformationByHandle(again, &now) == 0 || !same_file(about, now)) {
        (void)CloseHandle(again);
        return store_status::name_changed;
    }
    return write_in_place(again, true, bytes, length);
}

// Opens the earlier sheet at name as `>` would, with what the replacing
// needs besides (its deletion) where it can be had: a program that holds
// it for a moment (the opener of a run just before) is waited for; one
// that keeps it and lets it be written but not replaced has it written in
// place (*in_place). The error is left for GetLastError.
HANDLE open_earlier(const wchar_t* name, bool* in_place) {
    constexpr DWORD write = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    bool writable = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int look = 0; look < looks; ++look) {
        if (look > 0) {
            Sleep(between_looks);
        }
        *in_place = false;
        file = CreateFileW(name, write | DELETE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            // Not for this user to replace, or not now, but perhaps to write.
            *in_place = true;
            file =
                CreateFileW(name, write, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION) {
                writable = true;
                (void)CloseHandle(file);
                file = INVALID_HANDLE_VALUE;
            } else {
                error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            }
        }
        if (error != ERROR_SHARING_VIOLATION) {
            break;
        }
    }
    if (error == ERROR_SHARING_VIOLATION && writable) {
        *in_place = true;
        file = CreateFileW(name, write, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    SetLastError(error);
    return file;
}

// True when the file at name is marked read-only, which `>` refuses too.
bool marked_read_only(const wchar_t* name) {
    HANDLE file = CreateFileW(name, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION about = {};
    const bool read_only = GetFileInformationByHandle(file, &about) != 0 &&
                           (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    (void)CloseHandle(file);
    return read_only;
}

// find_target once the name is widened and the turn had: current is the
// current folder in full (empty when it does not fit), given the name as
// given, without ".\\".
store_status look_up(store_target* target, const wchar_t* current, const wchar_t* given) {
    // Opened before anything is made, so that a program holding the sheet
    // is found first. One showing it (Excel) does not let go.
    HANDLE file = open_earlier(target->name, &target->in_place);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return store_status::stored;  // nothing there: the new sheet appears whole
        }
        if (error == ERROR_SHARING_VIOLATION) {
            return store_status::in_use;
        }
        return error == ERROR_ACCESS_DENIED && marked_read_only(target->name) ? store_status::read_only
                                                                              : store_status::open_error;
    }
    target->file = file;
    target->on_disk = GetFileType(file) == FILE_TYPE_DISK;
    if (!target->on_disk) {
        return store_status::stored;
    }
    // A link: the file it leads to gets the sheet, and the link stays a
    // link. One whose file the system cannot name is written through.
    wchar_t final_path[windows_name_max];
    const DWORD final_length =
        GetFinalPathNameByHandleW(file, final_path, windows_name_max, FILE_NAME_NORMALIZED);
    if (final_length == 0 || final_length >= windows_name_max) {
        if (!name_is_the_file(file, target->name, current, given)) {
            target->in_place = true;
        }
        return store_status::stored;
    }
    const wchar_t* usual = without_long_prefix(final_path);
    if (!is_named_file(usual, current, given)) {
        as_utf8(usual, target->shown, sizeof target->shown);
        if (target->shown[0] == '\0') {
            (void)CloseHandle(file);
            target->file = nullptr;
            return store_status::open_error;
        }
        // The long form, which lifts MAX_PATH from the calls.
        (void)GetFinalPathNameByHandleW(file, target->name, windows_name_max, FILE_NAME_NORMALIZED);
        target->folder_length = folder_length_of(target->name);
    }
    return store_status::stored;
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
    // The turn of every run that stores by this name (by another link to
    // the same file, the turn is another).
    target->turn = take_turn(turn_of(current, given));
    const store_status status = look_up(target, current, given);
    if (status != store_status::stored) {
        let_turn_go(target);
    }
    return status;
}

store_status store_file(store_target* target, const char* bytes, std::size_t length) {
    HANDLE earlier = target->file;
    target->file = nullptr;
    const store_status status = earlier == nullptr ? store_new(*target, bytes, length)
                                : !target->on_disk ? write_in_place(earlier, false, bytes, length)
                                : target->in_place ? write_in_place(earlier, true, bytes, length)
                                                   : replace(*target, earlier, bytes, length);
    let_turn_go(target);
    return status;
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
