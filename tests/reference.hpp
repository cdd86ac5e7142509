// An independent reference for the tests: the <chrono> calendar and the
// sheet built as rows of seven cells, not byte by byte as the tool does.
#pragma once

#include <chrono>
#include <string>

#include "calendar.hpp"
#include "sheet.hpp"

inline month_layout reference_layout(int year, int month) {
    using namespace std::chrono;
    const year_month ym{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
    const sys_days first{ym / 1};
    const sys_days last{ym / std::chrono::last};
    month_layout layout;
    layout.day_count = static_cast<int>(static_cast<unsigned>(year_month_day{last}.day()));
    layout.first_weekday = static_cast<int>(weekday{first}.c_encoding());
    layout.end_weekday = static_cast<int>(weekday{last + days{1}}.c_encoding());
    return layout;
}

inline std::string reference_sheet(int year, int month) {
    const month_layout layout = reference_layout(year, month);
    std::string sheet = std::to_string(year) + "\x94\x4E," + std::to_string(month) + "\x8C\x8E,,,,,\r\n\r\n";
    sheet += "\x93\xFA,\x8C\x8E,\x89\xCE,\x90\x85,\x96\xD8,\x8B\xE0,\x93\x79\r\n\r\n";
    // Cells of the grid, empty before the 1st and after the last day.
    const int cells = layout.first_weekday + layout.day_count;
    const int rows = (cells + 6) / 7;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < 7; ++column) {
            const int day = row * 7 + column - layout.first_weekday + 1;
            if (column > 0) line += ',';
            if (day >= 1 && day <= layout.day_count) line += std::to_string(day);
        }
        sheet += line;
        // A week row that the month fills to Saturday ends with its own line
        // end and the empty lines to write in; a last row cut short ends
        // the file.
        if (row * 7 + 7 <= cells) {
            for (int line_end = 0; line_end < rows_a_week; ++line_end)
                sheet += "\r\n";
        }
    }
    return sheet;
}
