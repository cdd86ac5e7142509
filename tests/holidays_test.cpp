// Japan's holidays day by day against another implementation's list, the
// cases where the laws turn, and the era years of the title.
#include "holidays.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "era.hpp"
#include "holiday_reference.hpp"
#include "reference.hpp"

namespace {

// The holiday of a day as the library gives it, "" for none.
std::string holiday_on(int year, int month, int day) {
    const char32_t* names[32];
    holidays_in_month(year, month, names);
    return utf8(names[day]);
}

TEST(Holidays, EveryDayOfEveryYearTheyHoldIsTheReferences) {
    const std::map<std::string, std::string>& reference = reference_holidays();
    ASSERT_GT(reference.size(), 2400U);
    int mismatches = 0;
    std::size_t holidays = 0;
    for (int year = first_holiday_year; year <= last_holiday_year; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const char32_t* names[32];
            holidays_in_month(year, month, names);
            for (int day = 1; day <= reference_layout(year, month).day_count; ++day) {
                const auto found = reference.find(day_key(year, month, day));
                const std::string want = found != reference.end() ? found->second : "";
                const std::string got = utf8(names[day]);
                holidays += got.empty() ? 0 : 1;
                if (got != want && ++mismatches <= 20) {
                    ADD_FAILURE() << day_key(year, month, day) << ": got \"" << got << "\", want \"" << want
                                  << "\"";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(holidays, reference.size());
}

TEST(Holidays, NoneBeforeTheActNorAfterTheEquinoxFormulas) {
    for (const int year : {0, 1, 1873, 1947, 2100, 2150, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            const char32_t* names[32];
            holidays_in_month(year, month, names);
            for (int day = 0; day < 32; ++day) {
                EXPECT_EQ(names[day], nullptr) << day_key(year, month, day);
            }
        }
    }
    // The Act came into force on 20 July 1948.
    EXPECT_EQ(holiday_on(1948, 1, 1), "");
    EXPECT_EQ(holiday_on(1948, 4, 29), "");
    EXPECT_EQ(holiday_on(1948, 5, 5), "");
    EXPECT_EQ(spring_equinox_day(1899), 0);
    EXPECT_EQ(autumn_equinox_day(2100), 0);
}

// Where a law turned: the days a rule began or ended on, the laws of one
// day, the moves of 2019 to 2021, the equinoxes near a range's end.
TEST(Holidays, WhereTheLawsTurn) {
    const struct {
        int year, month, day;
        const char* name;
    } cases[] = {
        {1948, 9, 23, "秋分の日"},  // the Act's first holiday
        {1966, 2, 11, ""},
        {1966, 9, 15, "敬老の日"},
        {1966, 10, 10, "体育の日"},
        {1967, 2, 11, "建国記念の日"},
        {1973, 2, 12, ""},          // 11 February on a Sunday, before substitutes
        {1973, 4, 30, "振替休日"},  // the first substitute
        {1985, 5, 4, ""},           // before the days between
        {1986, 5, 4, ""},           // a Sunday between two holidays
        {1987, 5, 4, "振替休日"},   // 3 May on a Sunday
        {1988, 5, 4, "国民の休日"},
        {1988, 4, 29, "天皇誕生日"},
        {1988, 12, 23, ""},
        {1989, 2, 24, "大喪の礼"},
        {1989, 4, 29, "みどりの日"},
        {1989, 12, 23, "天皇誕生日"},
        {1959, 4, 10, "結婚の儀"},
        {1990, 11, 12, "即位礼正殿の儀"},
        {1993, 6, 9, "結婚の儀"},
        {1995, 7, 20, ""},
        {1996, 7, 20, "海の日"},
        {1999, 1, 15, "成人の日"},
        {2000, 1, 10, "成人の日"},  // the second Monday
        {2000, 1, 15, ""},
        {2003, 7, 21, "海の日"},  // the third Monday
        {2003, 9, 15, "敬老の日"},
        {2006, 5, 4, "国民の休日"},
        {2007, 4, 29, "昭和の日"},
        {2007, 5, 4, "みどりの日"},
        {2008, 5, 6, "振替休日"},  // 4 May on a Sunday: the next day that is none
        {2009, 9, 22, "国民の休日"},
        {2012, 9, 22, "秋分の日"},
        {2015, 8, 11, ""},
        {2016, 8, 11, "山の日"},
        {2018, 12, 24, "振替休日"},
        {2019, 2, 23, ""},
        {2019, 4, 30, "国民の休日"},
        {2019, 5, 1, "即位の日"},
        {2019, 5, 2, "国民の休日"},
        {2019, 5, 6, "振替休日"},
        {2019, 10, 14, "体育の日"},
        {2019, 10, 22, "即位礼正殿の儀"},
        {2019, 12, 23, ""},
        {2020, 2, 24, "振替休日"},
        {2020, 7, 20, ""},
        {2020, 7, 23, "海の日"},
        {2020, 7, 24, "スポーツの日"},
        {2020, 8, 10, "山の日"},
        {2020, 8, 11, ""},
        {2020, 10, 12, ""},
        {2021, 7, 19, ""},
        {2021, 7, 22, "海の日"},
        {2021, 7, 23, "スポーツの日"},
        {2021, 8, 8, "山の日"},
        {2021, 8, 9, "振替休日"},
        {2021, 10, 11, ""},
        {2022, 10, 10, "スポーツの日"},
        {2025, 2, 24, "振替休日"},
        {2026, 9, 22, "国民の休日"},
        {1978, 3, 21, "春分の日"},  // the quotient truncated
        {1979, 9, 24, "秋分の日"},
        {1980, 3, 20, "春分の日"},
        {2044, 9, 22, "秋分の日"},
        {2092, 3, 19, "春分の日"},
        {2099, 9, 23, "秋分の日"},
        {2099, 12, 31, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holiday_on(c.year, c.month, c.day), c.name) << day_key(c.year, c.month, c.day);
    }
}

TEST(Holidays, EveryRuleHasItsDaysInOrder) {
    for (std::size_t i = 0; i < holiday_rule_count; ++i) {
        const holiday_rule& rule = holiday_rules[i];
        EXPECT_LE(rule.from, rule.until) << utf8(rule.name);
        EXPECT_GE(rule.from, 19480720) << utf8(rule.name);
    }
}

TEST(Era, YearsOfTheMonth) {
    const struct {
        int year, month;
        const char* years;
    } cases[] = {
        {0, 1, ""},
        {1872, 12, ""},
        {1873, 1, "明治6"},
        {1912, 7, "明治45 大正1"},
        {1912, 8, "大正1"},
        {1926, 12, "大正15 昭和1"},
        {1927, 1, "昭和2"},
        {1988, 12, "昭和63"},
        {1989, 1, "昭和64 平成1"},
        {1989, 2, "平成1"},
        {2019, 4, "平成31"},
        {2019, 5, "令和1"},  // Reiwa from the 1st: no day of Heisei
        {2019, 6, "令和1"},
        {2026, 8, "令和8"},
        {9999, 12, "令和7981"},
    };
    for (const auto& c : cases) {
        era_year years[2];
        const int count = era_years_of_month(c.year, c.month, years);
        std::string got;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                got += ' ';
            }
            got += utf8(years[i].name);
            got += std::to_string(years[i].year);
        }
        EXPECT_EQ(got, c.years) << c.year << "-" << c.month;
    }
}

}  // namespace
