// Stands in for the Windows spreadsheet and PDF viewer: registered for .csv
// and .pdf in a throwaway Wine prefix, it records how it was started beside
// the file it was given, in FILE.record: the argument, the working folder
// (both in UTF-8), then the file's bytes. Wide throughout, as a folder's
// name may be anything.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// Writes text to record in UTF-8, then a line end; false when it cannot.
bool write_line(std::FILE* record, const wchar_t* text) {
    static char utf8[4 * 32768];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) {
        return false;
    }
    return std::fprintf(record, "%s\n", utf8) > 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    wchar_t folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) {
        return 3;
    }
    // Room for the longest name Windows has; a name cut short would be the
    // file's own, which the record would overwrite.
    static wchar_t record_path[32768];
    const int made =
        std::swprintf(record_path, sizeof record_path / sizeof record_path[0], L"%ls.record", argv[1]);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof record_path / sizeof record_path[0]) {
        return 4;
    }
    std::FILE* record = _wfopen(record_path, L"wb");
    if (record == nullptr) {
        return 4;
    }
    if (!write_line(record, argv[1]) || !write_line(record, folder)) {
        std::fclose(record);
        return 5;
    }
    if (std::FILE* sheet = _wfopen(argv[1], L"rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, sheet)) > 0) {
            std::fwrite(buffer, 1, n, record);
        }
        std::fclose(sheet);
    }
    return std::fclose(record) == 0 ? 0 : 5;
}
