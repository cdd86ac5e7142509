#include "command_line.hpp"

#include <cstdio>
#include <ctime>

#include "calendar.hpp"
#include "opening.hpp"
#include "sheet.hpp"
#include "standard_streams.hpp"

namespace {

constexpr int usage_status = -1;

int show_usage() {
    // Should the console refuse the text, the status still says what happened.
    (void)std::fputs("\nRURURID [year] [month]\n\n", stdout);
    (void)std::fputs("exp.\nrururid 2003 4\n", stdout);
    return usage_status;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The month of the local clock; false when the clock cannot be read or
// broken down.
bool current_month(long long* year, long long* month) {
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        return false;
    }
    const std::tm* local = std::localtime(&now);
    if (local == nullptr) {
        return false;
    }
    // Widened: tm_year + 1900 overflows an int near the end of its range.
    *year = static_cast<long long>(local->tm_year) + 1900;
    *month = static_cast<long long>(local->tm_mon) + 1;
    return true;
}

}  // namespace

std::int32_t parse_decimal(const char* text) {
    while (is_space(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned arithmetic wraps by definition; the conversion back to
    // int32_t is modulo 2^32 in C++20.
    std::uint32_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10U + static_cast<std::uint32_t>(*text - '0');
        ++text;
    }
    if (negative) {
        value = 0U - value;
    }
    return static_cast<std::int32_t>(value);
}

int run_tool(int argc, char** argv) {
    open_standard_streams();
    ignore_broken_pipes();
    long long year = 0;
    long long month = 0;
    // argc 0 (an empty argument vector) counts as no argument.
    if (argc <= 1) {
        if (!current_month(&year, &month)) {
            return show_usage();
        }
    } else if (argc == 3) {
        year = parse_decimal(argv[1]);
        month = parse_decimal(argv[2]);
    } else {
        return show_usage();
    }
    if (month < 1 || month > 12 || year < 0 || year > 9999) {
        return show_usage();
    }

    month_layout layout = compute_month_layout(static_cast<int>(year), static_cast<int>(month));
    int status =
        write_calendar_file(calendar_file_name, static_cast<int>(year), static_cast<int>(month), layout);
    if (status != 0) {
        return status;
    }
    // A run with an empty argument vector has no argv[0].
    return open_calendar_file(argc > 0 ? argv[0] : nullptr);
}
