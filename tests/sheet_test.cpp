/*
 * Compares the finished bytes of a sheet with a stored file, with spelled-out pieces and, for each
 * month of the years 0 to 9999, with a sheet built another way. The tests reach the formatter
 * through one helper, which computes the month's layout, formats into a stack buffer and copies
 * out as many bytes as the formatter reports. They share no other state, so they can run in any
 * order.
 */
#include "sheet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "process.hpp"
#include "reference.hpp"

namespace {

std::string sheet_of(int year, int month) {
    char buffer[sheet_max_bytes];
    const int length = format_sheet(buffer, year, month, compute_month_layout(year, month));
    return std::string(buffer, static_cast<size_t>(length));
}

// The size test comes first, as the subtraction would wrap round for a text shorter than the tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr char title_and_weekdays_2003_4[] =
    "2003\x94\x4E,4\x8C\x8E,,,,,\r\n\r\n"
    "\x93\xFA,\x8C\x8E,\x89\xCE,\x90\x85,\x96\xD8,\x8B\xE0,\x93\x79\r\n\r\n";

TEST(Sheet, April2003IsTheFixture) {
    EXPECT_EQ(sheet_of(2003, 4), read_file(FIXTURE_DIR "/april-2003.csv"));
}

TEST(Sheet, WeekdayRowIsShiftJis) {
    const unsigned char row[] = {0x93, 0xFA, 0x2C, 0x8C, 0x8E, 0x2C, 0x89, 0xCE, 0x2C, 0x90, 0x85, 0x2C,
                                 0x96, 0xD8, 0x2C, 0x8B, 0xE0, 0x2C, 0x93, 0x79, 0x0D, 0x0A, 0x0D, 0x0A};
    // The title takes 19 of the constant's 43 bytes, so the row starts at 43 - 24 = 19; the - 1
    // leaves out the literal's terminator.
    EXPECT_EQ(sheet_of(2003, 4).substr((sizeof title_and_weekdays_2003_4 - 1) - sizeof row, sizeof row),
              std::string(reinterpret_cast<const char*>(row), sizeof row));
}

// Months that differ in shape: where the first week row starts, how the file
// ends, how many week rows there are.
TEST(Sheet, Shapes) {
    const struct {
        const char* what;
        int year;
        int month;
        const char* first_week;  // the bytes after the weekday row's empty line
        const char* tail;        // the last bytes of the file
        int week_rows;
    } cases[] = {
        {"starts on a Sunday", 2003, 6, "1,2,3,4,5,6,7\r\n", "29,30,,,,,", 5},
        {"ends on a Saturday", 2003, 5, ",,,,1,2,3\r\n", "25,26,27,28,29,30,31\r\n\r\n\r\n\r\n", 5},
        {"four full rows", 2015, 2, "1,2,3,4,5,6,7\r\n", "22,23,24,25,26,27,28\r\n\r\n\r\n\r\n", 4},
        {"ends on a Friday", 9999, 12, ",,,1,2,3,4\r\n", "\r\n\r\n26,27,28,29,30,31,", 5},
        {"six week rows", 2003, 3, ",,,,,,1\r\n", "\r\n\r\n30,31,,,,,", 6},
        {"year 0", 0, 1, ",,,,,,1\r\n", "\r\n\r\n30,31,,,,,", 6},
    };
    for (const auto& c : cases) {
        const std::string sheet = sheet_of(c.year, c.month);
        // Skips the two bytes of the last weekday and the two line ends after it.
        const size_t header = sheet.find("\x93\x79\r\n\r\n") + 6;
        EXPECT_EQ(sheet.compare(header, std::string(c.first_week).size(), c.first_week), 0) << c.what;
        EXPECT_TRUE(ends_with(sheet, c.tail)) << c.what;
        int rows = 0;
        // A week that reaches Saturday is followed by four line ends, eight bytes, which the step
        // skips so that they count once. June 2003 has four such weeks; its last row, which has no
        // line end, is added below and makes 5.
        for (size_t at = header; (at = sheet.find("\r\n\r\n\r\n\r\n", at)) != std::string::npos; at += 8) {
            ++rows;
        }
        if (!ends_with(sheet, "\r\n")) {
            ++rows;
        }
        EXPECT_EQ(rows, c.week_rows) << c.what;
    }
}

TEST(Sheet, TitlesAndDaysHaveNoLeadingZeros) {
    EXPECT_EQ(sheet_of(0, 1).substr(0, 14), "0\x94\x4E,1\x8C\x8E,,,,,\r\n");
    EXPECT_EQ(sheet_of(999, 12).substr(0, 17), "999\x94\x4E,12\x8C\x8E,,,,,\r\n");
    EXPECT_NE(sheet_of(2003, 4).find(",9,"), std::string::npos);
}

TEST(Sheet, EveryMonthOfEveryYearMatchesTheReference) {
    int mismatches = 0;
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const std::string got = sheet_of(year, month);
            // Counting goes on past five while reporting stops, so a broken layout does not flood
            // the output.
            if (got != reference_sheet(year, month) && ++mismatches <= 5) {
                ADD_FAILURE() << year << "-" << month;
            }
            if (got.size() > static_cast<size_t>(sheet_max_bytes) && ++mismatches <= 5) {
                ADD_FAILURE() << year << "-" << month << " is " << got.size() << " bytes";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
