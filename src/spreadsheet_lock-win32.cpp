#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstdio>

#include "spreadsheet_lock.hpp"
#include "store.hpp"

std::string lock_shown(const sheet_target& target) {
    return lock_file_for(target.shown);
}

bool read_lock(const sheet_target& target, std::string* text) {
    const std::string lock = lock_file_for(target.file);
    const DWORD attributes = GetFileAttributesA(lock.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    text->clear();
    std::FILE* file = std::fopen(lock.c_str(), "rb");
    if (file == nullptr) {
        return true;
    }
    char buffer[1024];
    const std::size_t length = std::fread(buffer, 1, sizeof buffer, file);
    (void)std::fclose(file);
    text->assign(buffer, length);
    return true;
}

bool libreoffice_of_this_user_holds(const sheet_target& /*target*/) {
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

bool this_user_and_host(std::string* user, std::string* host) {
    char own_user[256] = {};
    DWORD user_size = sizeof own_user;
    char own_host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD host_size = sizeof own_host;
    if (GetUserNameA(own_user, &user_size) == 0 || GetComputerNameA(own_host, &host_size) == 0) {
        return false;
    }
    *user = own_user;
    *host = own_host;
    return true;
}
