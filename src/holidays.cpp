/*
 * Finds the Japanese holidays of a month from a table of dated rules. Each request computes a
 * whole year: the calendar arithmetic gives the month starts and the weekday of 1 January, and the
 * rules then run in three passes, first holidays with a day of their own, then substitutes, then
 * days between. The later passes read the national flags that the first one sets, so the order of
 * the passes matters. The month asked for is finally copied out of the year, which lives in one
 * static object that every request overwrites.
 */
#include "holidays.hpp"

#include <initializer_list>

#include "calendar.hpp"

namespace {

// As a date_number this is 31 December 9999, so a row ending here never lapses for a four-digit
// year.
constexpr date_number always = 99991231;

}  // namespace

// In the order of the year; a name that a law moved has a row for each
// stretch of years.
const holiday_rule holiday_rules[] = {
    {U"元日", 19480720, always, holiday_kind::fixed_day, 1, 1},
    {U"成人の日", 19480720, 19991231, holiday_kind::fixed_day, 1, 15},
    {U"成人の日", 20000101, always, holiday_kind::nth_monday, 1, 2},
    {U"建国記念の日", 19661209, always, holiday_kind::fixed_day, 2, 11},
    {U"天皇誕生日", 20190430, always, holiday_kind::fixed_day, 2, 23},
    {U"春分の日", 19480720, always, holiday_kind::spring_equinox, 3, 0},
    {U"天皇誕生日", 19480720, 19890216, holiday_kind::fixed_day, 4, 29},
    {U"みどりの日", 19890217, 20061231, holiday_kind::fixed_day, 4, 29},
    {U"昭和の日", 20070101, always, holiday_kind::fixed_day, 4, 29},
    {U"憲法記念日", 19480720, always, holiday_kind::fixed_day, 5, 3},
    {U"みどりの日", 20070101, always, holiday_kind::fixed_day, 5, 4},
    {U"こどもの日", 19480720, always, holiday_kind::fixed_day, 5, 5},
    {U"海の日", 19960101, 20021231, holiday_kind::fixed_day, 7, 20},
    {U"海の日", 20030101, 20191231, holiday_kind::nth_monday, 7, 3},
    {U"海の日", 20200101, 20201231, holiday_kind::fixed_day, 7, 23},
    {U"海の日", 20210101, 20211231, holiday_kind::fixed_day, 7, 22},
    {U"海の日", 20220101, always, holiday_kind::nth_monday, 7, 3},
    {U"スポーツの日", 20200101, 20201231, holiday_kind::fixed_day, 7, 24},
    {U"スポーツの日", 20210101, 20211231, holiday_kind::fixed_day, 7, 23},
    {U"山の日", 20160101, 20191231, holiday_kind::fixed_day, 8, 11},
    {U"山の日", 20200101, 20201231, holiday_kind::fixed_day, 8, 10},
    {U"山の日", 20210101, 20211231, holiday_kind::fixed_day, 8, 8},
    {U"山の日", 20220101, always, holiday_kind::fixed_day, 8, 11},
    {U"敬老の日", 19660625, 20021231, holiday_kind::fixed_day, 9, 15},
    {U"敬老の日", 20030101, always, holiday_kind::nth_monday, 9, 3},
    {U"秋分の日", 19480720, always, holiday_kind::autumn_equinox, 9, 0},
    {U"体育の日", 19660625, 19991231, holiday_kind::fixed_day, 10, 10},
    {U"体育の日", 20000101, 20191231, holiday_kind::nth_monday, 10, 2},
    {U"スポーツの日", 20220101, always, holiday_kind::nth_monday, 10, 2},
    {U"文化の日", 19480720, always, holiday_kind::fixed_day, 11, 3},
    {U"勤労感謝の日", 19480720, always, holiday_kind::fixed_day, 11, 23},
    {U"天皇誕生日", 19890217, 20181231, holiday_kind::fixed_day, 12, 23},
    // The laws of a single day.
    {U"結婚の儀", 19590410, 19590410, holiday_kind::fixed_day, 4, 10},
    {U"大喪の礼", 19890224, 19890224, holiday_kind::fixed_day, 2, 24},
    {U"即位礼正殿の儀", 19901112, 19901112, holiday_kind::fixed_day, 11, 12},
    {U"結婚の儀", 19930609, 19930609, holiday_kind::fixed_day, 6, 9},
    {U"即位の日", 20190501, 20190501, holiday_kind::fixed_day, 5, 1},
    {U"即位礼正殿の儀", 20191022, 20191022, holiday_kind::fixed_day, 10, 22},
    {U"振替休日", 19730412, 20061231, holiday_kind::substitute_next_day, 0, 0},
    {U"振替休日", 20070101, always, holiday_kind::substitute_next_free, 0, 0},
    {U"国民の休日", 19851227, 20061231, holiday_kind::between_weekdays, 0, 0},
    {U"国民の休日", 20070101, always, holiday_kind::between, 0, 0},
};
const std::size_t holiday_rule_count = sizeof holiday_rules / sizeof holiday_rules[0];

namespace {

// The observatory's reckoning of the equinoxes in Japan, by ranges of
// years: the day is the whole part of constant + 0.242194 (Y - 1980) -
// [(Y - leap_base) / 4], in millionths of a day, the quotient truncated.
struct equinox_range {
    int first_year;
    int last_year;
    long long spring;
    long long autumn;
    // Division truncates toward zero, so the years before 1980 need a base that keeps the
    // difference negative and steps at the right year: 1975 gives -8 / 4 = -2, 1976 gives -7 / 4 =
    // -1.
    int leap_base;
};

constexpr equinox_range equinox_ranges[] = {
    {1900, 1979, 20835700, 23258800, 1983},
    {1980, 2099, 20843100, 23248800, 1980},
};

// The day of the month, or 0 for a year outside the ranges, which day_of_rule takes as no holiday.
// Spring 2024: 20843100 + 242194 * 44 - 1000000 * 11 = 20499636, so the 20th.
int equinox_day(int year, bool spring) {
    for (const equinox_range& range : equinox_ranges) {
        if (year >= range.first_year && year <= range.last_year) {
            const long long constant = spring ? range.spring : range.autumn;
            const long long day =
                constant + 242194LL * (year - 1980) - 1000000LL * ((year - range.leap_base) / 4);
            return static_cast<int>(day / 1000000);
        }
    }
    return 0;
}

// A year's days, 1 January as 1: what holiday each is, and which of them
// are national holidays (the substitutes and the days between are not).
struct holiday_year {
    int year;
    int days;
    int first_weekday;    // of 1 January
    int month_start[13];  // the day of the year before each month's 1st
    // Indexed from 1 to 366, null on an ordinary day; the pointers refer to the rule table's
    // literals, so they outlive the year.
    const char32_t* names[367];
    bool national[368];
};

// Needs day_of_year of at least 1: the search then stops at January, whose start is 0. Day 60 is 1
// March in a common year (March starts after 59) and 29 February in a leap year (after 60).
date_number date_in(const holiday_year& y, int day_of_year) {
    int month = 12;
    while (y.month_start[month] >= day_of_year) {
        --month;
    }
    return date_of(y.year, month, day_of_year - y.month_start[month]);
}

int weekday_of(const holiday_year& y, int day_of_year) {
    return (y.first_weekday + day_of_year - 1) % 7;
}

bool holds(const holiday_rule& rule, date_number date) {
    return date >= rule.from && date <= rule.until;
}

// The day of the year that rule gives a holiday on, 0 for none.
int day_of_rule(const holiday_year& y, const holiday_rule& rule) {
    int day = 0;
    switch (rule.how) {
        case holiday_kind::fixed_day:
            day = rule.day;
            break;
        case holiday_kind::nth_monday: {
            const int first = (y.first_weekday + y.month_start[rule.month]) % 7;
            // (8 - first) % 7 is the distance from the 1st to the first Monday: 0 from a Monday, 1
            // from a Sunday, 6 from a Tuesday. January 2024 began on a Monday, so its second
            // Monday is 1 + 0 + 7 = 8.
            day = 1 + (8 - first) % 7 + 7 * (rule.day - 1);
            break;
        }
        case holiday_kind::spring_equinox:
            day = equinox_day(y.year, true);
            break;
        case holiday_kind::autumn_equinox:
            day = equinox_day(y.year, false);
            break;
        default:
            return 0;
    }
    if (day == 0) {
        return 0;
    }
    const int day_of_year = y.month_start[rule.month] + day;
    // The holiday's own date is tested, not just its year, so a row can end or start mid-year: in
    // 1989, 29 April falls to the row that starts on 19890217.
    return holds(rule, date_in(y, day_of_year)) ? day_of_year : 0;
}

bool is_holiday(const holiday_year& y, int day_of_year) {
    return day_of_year >= 1 && day_of_year <= y.days && y.names[day_of_year] != nullptr;
}

// The substitutes for the national holidays on a Sunday.
void add_substitutes(holiday_year* y, const holiday_rule& rule) {
    // The older kind tries only the Monday; the newer walks on past national holidays. On Sunday 3
    // May 2009, with the 4th and 5th national too, the substitute is the 6th. The national flag
    // stays unset, so a substitute cannot itself give rise to a day between.
    for (int sunday = 1; sunday <= y->days; ++sunday) {
        if (!y->national[sunday] || weekday_of(*y, sunday) != 0) {
            continue;
        }
        int rest = sunday + 1;
        if (rule.how == holiday_kind::substitute_next_free) {
            while (rest <= y->days && y->national[rest]) {
                ++rest;
            }
        }
        // The rule must be in force on the substitute day, not on the Sunday, and a day past 31
        // December is dropped.
        if (rest <= y->days && !is_holiday(*y, rest) && holds(rule, date_in(*y, rest))) {
            y->names[rest] = rule.name;
        }
    }
}

// The days between two national holidays.
void add_days_between(holiday_year* y, const holiday_rule& rule) {
    // Stops short of both ends of the year so that each neighbour lies inside it. In 2009, 21 and
    // 23 September are national, which makes the 22nd a holiday. The between_weekdays kind leaves
    // Sundays out.
    for (int day = 2; day < y->days; ++day) {
        if (y->national[day - 1] && y->national[day + 1] && !is_holiday(*y, day) &&
            holds(rule, date_in(*y, day)) &&
            (rule.how == holiday_kind::between || weekday_of(*y, day) != 0)) {
            y->names[day] = rule.name;
        }
    }
}

enum class phase : unsigned char { days, substitutes, between };

phase phase_of(holiday_kind how) {
    switch (how) {
        case holiday_kind::substitute_next_day:
        case holiday_kind::substitute_next_free:
            return phase::substitutes;
        case holiday_kind::between_weekdays:
        case holiday_kind::between:
            return phase::between;
        default:
            return phase::days;
    }
}

void compute_holiday_year(holiday_year* y, int year) {
    *y = {};
    y->year = year;
    y->first_weekday = compute_month_layout(year, 1).first_weekday;
    for (int month = 1; month <= 12; ++month) {
        // Stored before the month is added, so days is still the total of the earlier months.
        y->month_start[month] = y->days;
        y->days += compute_month_layout(year, month).day_count;
    }
    // The month starts and length are already filled in, so callers can still index such a year
    // and find no names.
    if (year < first_holiday_year || year > last_holiday_year) {
        return;
    }
    // The holidays of their own days first: the substitutes and the days
    // between follow from them, whatever the table's order.
    for (const phase step : {phase::days, phase::substitutes, phase::between}) {
        for (std::size_t i = 0; i < holiday_rule_count; ++i) {
            const holiday_rule& rule = holiday_rules[i];
            if (phase_of(rule.how) != step) {
                continue;
            }
            if (step == phase::substitutes) {
                add_substitutes(y, rule);
            } else if (step == phase::between) {
                add_days_between(y, rule);
            } else if (const int day = day_of_rule(*y, rule); day != 0) {
                // Where two rows meet on one day, the later row's name stays.
                y->names[day] = rule.name;
                y->national[day] = true;
            }
        }
    }
}

}  // namespace

int spring_equinox_day(int year) {
    return equinox_day(year, true);
}

int autumn_equinox_day(int year) {
    return equinox_day(year, false);
}

// Fills all 32 entries, indexed by day of the month; entry 0 and those past the month's end are
// null. Calls must not overlap, since they share the static year.
void holidays_in_month(int year, int month, const char32_t* names[32]) {
    static holiday_year y;
    compute_holiday_year(&y, year);
    for (int day = 0; day < 32; ++day) {
        names[day] = nullptr;
    }
    const int count = compute_month_layout(year, month).day_count;
    for (int day = 1; day <= count; ++day) {
        names[day] = y.names[y.month_start[month] + day];
    }
}
