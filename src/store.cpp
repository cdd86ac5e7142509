#include "store.hpp"

#include <cstdio>

bool put_sheet(std::FILE* file, const char* bytes, std::size_t length) {
    // A full disk or a broken device often shows only when the buffer is
    // flushed. The flush is checked on its own: Windows' C runtime reports a
    // failed flush from fflush but not from the fclose that does it.
    bool written = std::fwrite(bytes, 1, length, file) == length;
    bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    bool closed = std::fclose(file) == 0;
    return written && flushed && closed;
}

int put_sheet_in_place(std::FILE* file, const char* bytes, std::size_t length) {
    if (file == nullptr) {
        report_open_error();
        return 1;
    }
    if (!put_sheet(file, bytes, length)) {
        report_write_error();
        return 1;
    }
    return 0;
}

void report_open_error() {
    // The status says it too, should the console refuse the text.
    (void)std::fputs("File open error\n", stdout);
}

void report_write_error() {
    (void)std::fputs("File write error\n", stdout);
}

int store_sheet_at(const char* path, const char* bytes, std::size_t length) {
    sheet_target target;
    if (!find_sheet_target(path, &target)) {
        return 1;
    }
    return store_sheet(&target, bytes, length);
}
