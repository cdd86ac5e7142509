// The era years of Japan's calendar, from January 1873, when Japan took
// the Gregorian calendar, on. Pure arithmetic over one table of eras.
#pragma once

#include <cstddef>

#include "calendar.hpp"

struct era {
    const char32_t* name;
    date_number first_day;  // the first day the era is counted on here
    int first_year;         // the Gregorian year of its first year (元年)
};

extern const era eras[];
extern const std::size_t era_count;

struct era_year {
    const char32_t* name;
    int year;  // 1 for the era's first year
};

// The era years that the days of month 1..12 of year 0..9999 fall in, the
// older first, into years; returns how many: 0 before 1873, 2 for a month
// in which an era begins after its 1st (January 1989), 1 for the rest
// (May 2019, whose 1st was the first day of Reiwa).
int era_years_of_month(int year, int month, era_year years[2]);
