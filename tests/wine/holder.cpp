// Stands in for a Windows program that holds a file open: by default
// without sharing it, as Excel holds the sheet it shows; with "shares
// writing" after the file, letting others read and write it but not
// delete or replace it, as some editors and viewers do. Opens the file it
// is given for reading and writing, says "held" on standard output and
// waits to be ended.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && !(argc == 3 && std::wcscmp(argv[2], L"shares writing") == 0)) {
        return 2;
    }
    const DWORD share = argc == 3 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    std::puts("held");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
