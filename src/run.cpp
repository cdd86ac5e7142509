#include "run.hpp"

#include <cstddef>
#include <ctime>

#include "calendar.hpp"
#include "messages.hpp"
#include "opening.hpp"
#include "plain_text.hpp"
#include "spreadsheet_lock.hpp"
#include "standard_streams.hpp"
#include "store.hpp"
#include "tools.hpp"

namespace {

constexpr int usage_status = -1;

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

// The month that the arguments ask for, or the local clock's without any;
// false for a wrong count or a value out of range (year 0..9999, month
// 1..12), which are checked the same way from either source.
bool read_month(int argc, char** argv, int* year, int* month) {
    long long asked_year = 0;
    long long asked_month = 0;
    // argc 0 (an empty argument vector) counts as no argument.
    if (argc <= 1) {
        if (!current_month(&asked_year, &asked_month)) {
            return false;
        }
    } else if (argc == 3) {
        asked_year = parse_decimal(argv[1]);
        asked_month = parse_decimal(argv[2]);
    } else {
        return false;
    }
    if (asked_month < 1 || asked_month > 12 || asked_year < 0 || asked_year > 9999) {
        return false;
    }
    *year = static_cast<int>(asked_year);
    *month = static_cast<int>(asked_month);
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

int run_tool(const tool& which, int argc, char** argv) {
    open_standard_streams();
    ignore_broken_pipes();
    ignore_file_size_signal();

    // Arguments: the month from the command line or the local clock.
    int year = 0;
    int month = 0;
    if (!read_month(argc, argv, &year, &month)) {
        say_usage(which.usage);
        return usage_status;
    }

    // Layout: the file's bytes, in a buffer of the process's own that no
    // stack probe has to walk.
    static char bytes[tool_max_bytes];
    const int length = which.lay_out(bytes, year, month, compute_month_layout(year, month));
    if (length < 0) {
        say_store_status(store_status::write_error, which.file_name, which.name);
        return 1;
    }

    // Store: the file's place found, then never under LibreOffice's
    // feet, whose lock stands beside the file that the name leads to. A
    // name that changed hands while the new file was made is looked at
    // again, as `>` would have found it then; three looks at most.
    store_status stored = store_status::name_changed;
    for (int look = 0; look < 3 && stored == store_status::name_changed; ++look) {
        store_target target;
        stored = find_target(which.file_name, &target);
        if (stored == store_status::stored && which.waits_for_libreoffice) {
            lock_shown shown;
            if (libreoffice_holds(target, &shown)) {
                say_store_status(store_status::open_error, which.file_name, which.name);
                say_held_by_libreoffice(which.file_name, which.name, shown);
                return 1;
            }
        }
        if (stored == store_status::stored) {
            stored = store_file(&target, bytes, static_cast<std::size_t>(length));
        }
    }
    if (stored != store_status::stored) {
        say_store_status(stored, which.file_name, which.name);
        return 1;
    }

    // Open: a run with an empty argument vector has no argv[0].
    int spawn_error = 0;
    const int status = open_with_interpreter(which.open_command, argc > 0 ? argv[0] : nullptr, &spawn_error);
    if (spawn_error != 0) {
        say_no_interpreter(which.open_command, spawn_error);
    }
    return status;
}
