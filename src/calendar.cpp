#include "calendar.hpp"

namespace {

// Month lengths indexed by month number 1..12; index 0 is never read.
// February holds the length for the year of the latest computation.
int days_in_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Quotient rounded toward minus infinity; b > 0. Year 0 divides -1, and only
// the floored quotient keeps it on the 400-year cycle (1 January 0 a Saturday).
int floor_div(int a, int b) {
    int q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

// Remainder with the sign of b, 0..b-1 for b > 0.
int floor_mod(int a, int b) {
    int r = a % b;
    return (r < 0) ? r + b : r;
}

// Days from the epoch weekday to 1 January of the year, modulo 7 gives its
// weekday; year 0..9999, result -1..12173.
int year_sum(int year) {
    int before = year - 1;
    return year + floor_div(before, 4) - floor_div(before, 100) + floor_div(before, 400);
}

}  // namespace

bool is_leap_year(int year) {
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

month_layout compute_month_layout(int year, int month) {
    days_in_month[2] = is_leap_year(year) ? 29 : 28;

    int days_before = 0;  // 0..335
    for (int m = 1; m < month; ++m) {
        days_before += days_in_month[m];
    }
    int start = year_sum(year) + days_before;

    month_layout layout;
    layout.day_count = days_in_month[month];
    layout.first_weekday = floor_mod(start, 7);
    layout.end_weekday = floor_mod(start + layout.day_count, 7);
    return layout;
}
