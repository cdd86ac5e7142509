#include "sheet.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "spreadsheet_lock.hpp"

namespace {

// The labels in Shift_JIS (code page 932), which the spreadsheets our users
// print from read without being told; the source stays ASCII.
// Title row: 0x94 0x4E year, 0x8C 0x8E month.
constexpr char year_label[] = "\x94\x4E";
constexpr char month_label[] = "\x8C\x8E";
// Sunday to Saturday, each row followed by one empty line.
constexpr char weekday_row[] = "\x93\xFA,\x8C\x8E,\x89\xCE,\x90\x85,\x96\xD8,\x8B\xE0,\x93\x79\r\n\r\n";
// A Saturday ends its week row and leaves three empty rows to write in.
constexpr char week_end[] = "\r\n\r\n\r\n\r\n";

char* append(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

// Plain decimal without sign or leading zeros; value 0..9999.
char* append_decimal(char* out, int value) {
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

char* append_commas(char* out, int count) {
    for (int i = 0; i < count; ++i) {
        *out++ = ',';
    }
    return out;
}

}  // namespace

int format_sheet(char* buffer, int year, int month, month_layout layout) {
    char* out = buffer;

    out = append_decimal(out, year);
    out = append(out, year_label, sizeof year_label - 1);
    *out++ = ',';
    out = append_decimal(out, month);
    out = append(out, month_label, sizeof month_label - 1);
    out = append(out, ",,,,,\r\n\r\n", 9);

    out = append(out, weekday_row, sizeof weekday_row - 1);

    out = append_commas(out, layout.first_weekday);
    for (int day = 1; day <= layout.day_count; ++day) {
        out = append_decimal(out, day);
        if ((layout.first_weekday + day) % 7 == 0) {
            out = append(out, week_end, sizeof week_end - 1);
        } else {
            *out++ = ',';
        }
    }
    if (layout.end_weekday != 0) {
        out = append_commas(out, 6 - layout.end_weekday);
    }
    return static_cast<int>(out - buffer);
}

int write_calendar_file(const char* path, int year, int month, month_layout layout) {
    char sheet[sheet_max_bytes];
    std::size_t length = static_cast<std::size_t>(format_sheet(sheet, year, month, layout));

    // The lock stands beside the file that path names once links are
    // followed, which is where LibreOffice opened it.
    const std::string target = sheet_file_name(path);
    if (libreoffice_holds(target)) {
        report_open_error();
        const std::string lock = target == path ? lock_file_for(path) : lock_file_for(target);
        (void)std::printf(
            "%s is open in LibreOffice: close it there, then run rururid again "
            "(if LibreOffice is not running, delete the lock file %s beside it)\n",
            path, lock.c_str());
        return 1;
    }

    return store_sheet(path, sheet, length);
}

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
