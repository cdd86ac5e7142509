#include "sheet.hpp"

#include <cstddef>
#include <cstring>

#include "decimal.hpp"

namespace {

// The labels in Shift_JIS (code page 932), which the spreadsheets our users
// print from read without being told; the source stays ASCII.
// Title row: 0x94 0x4E year, 0x8C 0x8E month.
constexpr char year_label[] = "\x94\x4E";
constexpr char month_label[] = "\x8C\x8E";
// Sunday to Saturday, each row followed by one empty line.
constexpr char weekday_row[] = "\x93\xFA,\x8C\x8E,\x89\xCE,\x90\x85,\x96\xD8,\x8B\xE0,\x93\x79\r\n\r\n";

char* append(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

// Plain decimal without sign or leading zeros; value 0..9999.
char* append_number(char* out, int value) {
    return append_decimal(out, static_cast<unsigned long long>(value));
}

// count 0..6.
char* append_commas(char* out, int count) {
    return append(out, ",,,,,,", static_cast<std::size_t>(count));
}

}  // namespace

int format_sheet(char* buffer, int year, int month, month_layout layout) {
    char* out = buffer;

    out = append_number(out, year);
    out = append(out, year_label, sizeof year_label - 1);
    *out++ = ',';
    out = append_number(out, month);
    out = append(out, month_label, sizeof month_label - 1);
    out = append(out, ",,,,,\r\n\r\n", 9);

    out = append(out, weekday_row, sizeof weekday_row - 1);

    out = append_commas(out, layout.first_weekday);
    for (int day = 1; day <= layout.day_count; ++day) {
        out = append_number(out, day);
        if ((layout.first_weekday + day) % 7 == 0) {
            // A Saturday ends its week row, and the empty rows to write in
            // follow.
            for (int row = 0; row < rows_a_week; ++row) {
                out = append(out, "\r\n", 2);
            }
        } else {
            *out++ = ',';
        }
    }
    if (layout.end_weekday != 0) {
        out = append_commas(out, 6 - layout.end_weekday);
    }
    return static_cast<int>(out - buffer);
}
