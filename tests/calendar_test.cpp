#include "calendar.hpp"

#include <gtest/gtest.h>

#include "reference.hpp"

namespace {

TEST(Calendar, EveryMonthOfEveryYearMatchesChrono) {
    int mismatches = 0;
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const month_layout got = compute_month_layout(year, month);
            const month_layout want = reference_layout(year, month);
            if (got.day_count != want.day_count || got.first_weekday != want.first_weekday ||
                got.end_weekday != want.end_weekday) {
                if (++mismatches <= 10) {
                    ADD_FAILURE() << year << "-" << month << ": got " << got.day_count << "/"
                                  << got.first_weekday << "/" << got.end_weekday << ", want "
                                  << want.day_count << "/" << want.first_weekday << "/" << want.end_weekday;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct named_month {
    int year;
    int month;
    month_layout layout;
};

TEST(Calendar, NamedMonths) {
    const named_month cases[] = {
        {2003, 4, {30, 2, 4}},   // the worked example
        {2003, 1, {31, 3, 6}},   // January: 1 January 2003 is a Wednesday
        {2015, 2, {28, 0, 0}},   // four full week rows
        {2003, 5, {31, 4, 0}},   // ends on a Saturday
        {2003, 3, {31, 6, 2}},   // starts on a Saturday, six week rows
        {9999, 12, {31, 3, 6}},  // the last month, ends on a Friday
        {1, 1, {31, 1, 4}},      // 1 January of the year 1 is a Monday
        {0, 1, {31, 6, 2}},      // year 0 keeps the 400-year cycle: a Saturday
        {0, 2, {29, 2, 3}},      // and is a leap year
        {400, 1, {31, 6, 2}},
    };
    for (const auto& c : cases) {
        const month_layout got = compute_month_layout(c.year, c.month);
        EXPECT_EQ(got.day_count, c.layout.day_count) << c.year << "-" << c.month;
        EXPECT_EQ(got.first_weekday, c.layout.first_weekday) << c.year << "-" << c.month;
        EXPECT_EQ(got.end_weekday, c.layout.end_weekday) << c.year << "-" << c.month;
    }
}

TEST(Calendar, FebruaryFollowsTheLeapRule) {
    const struct {
        int year;
        int days;
    } cases[] = {{1900, 28}, {2003, 28}, {2100, 28}, {9999, 28}, {2000, 29}, {2004, 29}, {0, 29}};
    for (const auto& c : cases) {
        EXPECT_EQ(compute_month_layout(c.year, 2).day_count, c.days) << c.year;
    }
}

TEST(Calendar, FebruaryIsResetForEachYear) {
    // The month-length table is kept between computations; a leap year must
    // not leak into the next one, nor a common year into a leap one.
    EXPECT_EQ(compute_month_layout(2004, 2).day_count, 29);
    EXPECT_EQ(compute_month_layout(2003, 3).first_weekday, 6);
    EXPECT_EQ(compute_month_layout(2003, 2).day_count, 28);
    EXPECT_EQ(compute_month_layout(2004, 3).first_weekday, 1);
}

}  // namespace
