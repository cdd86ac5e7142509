#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <tlhelp32.h>

#include <cstring>

#include "spreadsheet_lock.hpp"
#include "store.hpp"

namespace {

// False only when file's owner is known to be another than this process's
// user; a file system without owners (FAT, some network folders) has
// every file count as this user's own.
bool owned_by_this_user(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    bool own = true;
    HANDLE token = nullptr;
    if (owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
        // TOKEN_USER and the SID it points to; a SID is at most 68 bytes.
        alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, user, sizeof user, &size) != 0) {
            own = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) != 0;
        }
        (void)CloseHandle(token);
    }
    (void)LocalFree(descriptor);
    return own;
}

// The wide text as UTF-8 into name; false when it does not fit.
bool keep_name(const wchar_t* text, lock_name* name) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, name->bytes, sizeof name->bytes, nullptr, nullptr);
    name->length = length > 0 ? static_cast<std::size_t>(length) - 1 : 0;
    return length > 0;
}

}  // namespace

bool read_lock(const store_target& target, lock_file* lock) {
    void* opened = nullptr;
    if (!open_lock_beside(target, &opened)) {
        return false;
    }
    lock->own = true;
    lock->owner = 0;
    lock->length = 0;
    // There, but not for this user to open: what holds it is told by the
    // processes.
    if (opened != nullptr) {
        HANDLE file = opened;
        lock->own = owned_by_this_user(file);
        DWORD length = 0;
        if (ReadFile(file, lock->text, lock_text_max, &length, nullptr) != 0) {
            lock->length = length;
        }
        (void)CloseHandle(file);
    }
    return true;
}

void shown_lock_user(const lock_file& /*lock*/, char* shown) {
    // Another user's lock counts only where LibreOffice is seen to hold the
    // file, which the processes here never tell.
    static constexpr char another[] = "another user";
    std::memcpy(shown, another, sizeof another);
}

seen libreoffice_of_this_user_holds(const store_target& /*target*/) {
    // Neither the file a process holds nor its user (that takes its token)
    // is told here: a LibreOffice running may be showing it.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return seen::unseen;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        found =
            _wcsicmp(entry.szExeFile, L"soffice.bin") == 0 || _wcsicmp(entry.szExeFile, L"soffice.exe") == 0;
    }
    (void)CloseHandle(snapshot);
    return found ? seen::unseen : seen::not_held;
}

bool this_user_and_host(lock_name* user, lock_name* host) {
    wchar_t own_user[256] = {};
    DWORD user_size = sizeof own_user / sizeof own_user[0];
    wchar_t own_host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD host_size = sizeof own_host / sizeof own_host[0];
    // UTF-8, as LibreOffice writes them.
    return GetUserNameW(own_user, &user_size) != 0 && GetComputerNameW(own_host, &host_size) != 0 &&
           keep_name(own_user, user) && keep_name(own_host, host);
}
