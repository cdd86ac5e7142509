#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "spreadsheet_lock.hpp"
#include "store.hpp"

bool read_lock(const store_target& target, char* text, std::size_t* length) {
    char lock[lock_name_size(sizeof target.file)];
    lock_file_name(target.file, std::strlen(target.file), lock);
    const DWORD attributes = GetFileAttributesA(lock);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    *length = 0;
    std::FILE* file = std::fopen(lock, "rb");
    if (file == nullptr) {
        return true;
    }
    *length = std::fread(text, 1, lock_text_max, file);
    (void)std::fclose(file);
    return true;
}

bool libreoffice_of_this_user_holds(const store_target& /*target*/) {
    // Any user's: telling the owner of a process takes its token.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return true;
    }
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry)) {
        found =
            _stricmp(entry.szExeFile, "soffice.bin") == 0 || _stricmp(entry.szExeFile, "soffice.exe") == 0;
    }
    (void)CloseHandle(snapshot);
    return found;
}

bool this_user_and_host(lock_name* user, lock_name* host) {
    char own_user[256] = {};
    DWORD user_size = sizeof own_user;
    char own_host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD host_size = sizeof own_host;
    if (GetUserNameA(own_user, &user_size) == 0 || GetComputerNameA(own_host, &host_size) == 0) {
        return false;
    }
    // Both fit: the calls would have failed for a longer name.
    user->length = std::strlen(own_user);
    std::memcpy(user->bytes, own_user, user->length);
    host->length = std::strlen(own_host);
    std::memcpy(host->bytes, own_host, host->length);
    return true;
}
