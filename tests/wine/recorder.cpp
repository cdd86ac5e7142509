// Stands in for the Windows spreadsheet and PDF viewer: registered for .csv
// and .pdf in a throwaway Wine prefix, it records how it was started beside
// the file it was given, in FILE.record: the argument, the working folder,
// then the file's bytes.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        return 3;
    }
    char record_path[MAX_PATH + 8];
    std::snprintf(record_path, sizeof record_path, "%s.record", argv[1]);
    std::FILE* record = std::fopen(record_path, "wb");
    if (record == nullptr) {
        return 4;
    }
    std::fprintf(record, "%s\n%s\n", argv[1], folder);
    if (std::FILE* sheet = std::fopen(argv[1], "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, sheet)) > 0) {
            std::fwrite(buffer, 1, n, record);
        }
        std::fclose(sheet);
    }
    return std::fclose(record) == 0 ? 0 : 5;
}
