// Month arithmetic of the Gregorian calendar, carried back to the year 0.
// Pure integer work: no clock, no locale, no platform calendar.
#pragma once

// Weekdays are numbered 0 Sunday to 6 Saturday; weeks run Sunday to Saturday.
struct month_layout {
    int day_count;      // days in the month, 28..31
    int first_weekday;  // weekday of the 1st, 0..6
    int end_weekday;    // weekday of the day after the last day, 0..6
};

// A day as one number, year * 10000 + month * 100 + day: 19480720.
using date_number = long;

inline date_number date_of(int year, int month, int day) {
    return static_cast<date_number>(year) * 10000 + static_cast<date_number>(month) * 100 + day;
}

// The rows of weeks, 4..6, that the month's days fill, Sunday to Saturday.
inline int week_count(month_layout layout) {
    return (layout.first_weekday + layout.day_count + 6) / 7;
}

// True for years divisible by 400, or by 4 but not by 100; any int year.
bool is_leap_year(int year);

// Layout of month 1..12 of year 0..9999. Rewrites the February entry of the
// month-length table for that year before reading it.
month_layout compute_month_layout(int year, int month);
