// The sheet of a fuzzed month, laid out in memory, checked for its shape:
// only the bytes a sheet may hold, CR LF and nothing else as line ends,
// seven cells in every row, the title, and every day once in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar.hpp"
#include "sheet.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The lead bytes and trail bytes of the Shift_JIS labels, and ASCII.
bool allowed(unsigned char byte) {
    static const unsigned char labels[] = {0x94, 0x4E, 0x8C, 0x8E, 0x93, 0xFA, 0x89, 0xCE,
                                           0x90, 0x85, 0x96, 0xD8, 0x8B, 0xE0, 0x79};
    if ((byte >= '0' && byte <= '9') || byte == ',' || byte == '\r' || byte == '\n') {
        return true;
    }
    return std::memchr(labels, byte, sizeof labels) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int year = ((data[0] << 8) | data[1]) % 10000;
    const int month = data[2] % 12 + 1;
    const month_layout layout = compute_month_layout(year, month);
    require(layout.day_count >= 28 && layout.day_count <= 31);
    require(layout.first_weekday >= 0 && layout.first_weekday <= 6);
    require(layout.end_weekday == (layout.first_weekday + layout.day_count) % 7);

    char buffer[sheet_max_bytes];
    const int length = format_sheet(buffer, year, month, layout);
    require(length > 0 && length <= sheet_max_bytes);
    const std::string sheet(buffer, static_cast<std::size_t>(length));

    const std::string title =
        std::to_string(year) + "\x94\x4E," + std::to_string(month) + "\x8C\x8E,,,,,\r\n\r\n";
    require(sheet.compare(0, title.size(), title) == 0);

    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const auto byte = static_cast<unsigned char>(sheet[i]);
        require(allowed(byte));
        require(byte != '\r' || (i + 1 < sheet.size() && sheet[i + 1] == '\n'));
        require(byte != '\n' || (i > 0 && sheet[i - 1] == '\r'));
    }

    // Rows that are not empty: the title, the weekdays, then the weeks.
    int row = 0;
    int next_day = 1;
    std::size_t line_start = 0;
    while (line_start < sheet.size()) {
        std::size_t line_end = sheet.find("\r\n", line_start);
        if (line_end == std::string::npos) {
            line_end = sheet.size();
        }
        const std::string line = sheet.substr(line_start, line_end - line_start);
        line_start = line_end + 2;
        if (line.empty()) {
            continue;
        }
        std::size_t commas = 0;
        std::size_t cell_start = 0;
        for (std::size_t j = 0; j <= line.size(); ++j) {
            if (j < line.size() && line[j] != ',') {
                continue;
            }
            const std::string cell = line.substr(cell_start, j - cell_start);
            cell_start = j + 1;
            if (j < line.size()) {
                ++commas;
            }
            if (row >= 2 && !cell.empty()) {
                require(cell == std::to_string(next_day));
                ++next_day;
            }
        }
        require(commas == 6);
        ++row;
    }
    require(next_day == layout.day_count + 1);
    return 0;
}
