// Japan's national holidays, as the Act on National Holidays of 20 July
// 1948 and its amendments, and the laws of a single day, have made them.
// Pure arithmetic over one table of rules: no clock, no locale.
#pragma once

#include <cstddef>

#include "calendar.hpp"

// How a rule finds its day in a year.
enum class holiday_kind : unsigned char {
    fixed_day,       // month and day
    nth_monday,      // the day-th Monday of month
    spring_equinox,  // the day of the March equinox in Japan
    autumn_equinox,  // the day of the September equinox in Japan
    // A holiday on a Sunday moves its rest to the next day, where that is
    // no holiday itself (1973).
    substitute_next_day,
    // ... to the first day after it that is no holiday (2007).
    substitute_next_free,
    // A day between two holidays rests too, where it is neither a Sunday
    // nor a substitute (1985).
    between_weekdays,
    // ... where it is no holiday itself (2007).
    between,
};

// One rule: its name as the law gives it (the one-day laws' long names
// shortened to their ceremonies'), the first and the last day on which the
// rule gives a holiday, and how its day is found.
struct holiday_rule {
    const char32_t* name;
    date_number from;
    date_number until;
    holiday_kind how;
    unsigned char month;  // for fixed_day and nth_monday
    unsigned char day;    // the day of the month, or which Monday
};

extern const holiday_rule holiday_rules[];
extern const std::size_t holiday_rule_count;

// The years whose holidays the rules give: from the Act's first year to
// the last one of the equinox formula's constants that this century's
// announcements follow.
inline constexpr int first_holiday_year = 1948;
inline constexpr int last_holiday_year = 2099;

// The days of the month of the equinoxes in year, as the National
// Astronomical Observatory's yearly reckoning gives them; 0 outside the
// years of the formula's constants here (1900 to 2099).
int spring_equinox_day(int year);
int autumn_equinox_day(int year);

// The holidays of month 1..12 of year 0..9999: names[day] is the name of
// day 1..31's holiday, or nullptr for a day that is none (every day of a
// year without holidays).
void holidays_in_month(int year, int month, const char32_t* names[32]);
