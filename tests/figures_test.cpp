// What the README and the manual page state as figures, held to what the
// code lays out: the sheet's length, the rows to write in under a week, and
// the printing recipe's ranges and height. A change of the sheet (the rows
// a week, say) fails here with the words that must change with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "calendar.hpp"
#include "sheet.hpp"

namespace {

// The file's text with each run of white space as one space, so that a
// phrase found does not depend on where the lines break.
std::string text_of(const char* path) {
    std::ifstream file(std::string(SOURCE_DIR) + "/" + path);
    std::ostringstream read;
    read << file.rdbuf();
    std::string text;
    for (const char c : read.str()) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank || (!text.empty() && text.back() != ' ')) {
            text += blank ? ' ' : c;
        }
    }
    return text;
}

std::string sheet_of(int year, int month) {
    char bytes[sheet_max_bytes];
    const int length = format_sheet(bytes, year, month, compute_month_layout(year, month));
    return {bytes, static_cast<std::size_t>(length)};
}

// The row of a spreadsheet that the recipe's range ends on: the last
// week's row of days, as the sheet has it, and the rows under it.
int last_row_to_print(const std::string& sheet) {
    int row = 0;
    int last_days = 0;
    for (std::size_t begin = 0; begin < sheet.size(); ++row) {
        const std::size_t end = std::min(sheet.find("\r\n", begin), sheet.size());
        if (sheet.compare(begin, end - begin, "") != 0) {
            last_days = row + 1;
        }
        begin = end + 2;
    }
    return last_days + rows_to_write;
}

// rows_to_write as the texts spell it.
std::string in_words(int number) {
    static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven"};
    return number >= 0 && number < 8 ? words[number] : std::to_string(number);
}

TEST(Figures, TheSheetsLengthAsTheTextsStateIt) {
    std::size_t shortest = sheet_max_bytes;
    std::size_t longest = 0;
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const std::size_t length = sheet_of(year, month).size();
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
    }
    const std::string said = std::to_string(shortest) + " to " + std::to_string(longest) + " bytes";
    for (const char* path : {"README.md", "doc/rururid.1"}) {
        EXPECT_NE(text_of(path).find(said), std::string::npos) << path << " should say \"" << said << "\"";
    }
}

TEST(Figures, TheRowsToWriteInAsTheTextsStateThem) {
    const std::string rows = in_words(rows_to_write);
    const std::string ends = in_words(rows_a_week);
    const std::pair<const char*, std::string> phrases[] = {
        {"README.md", "a box a day with " + rows + " rows to write in"},
        {"README.md", "every week by " + rows + ","},
        {"README.md", "line end and " + rows + " empty lines"},
        {"doc/rururid.1", "followed by " + rows + " empty rows to write in"},
        {"doc/rururid.1", "followed by " + rows + " empty lines"},
        {"doc/rururid.1", "with its " + ends + " line ends"},
        {"doc/rururid.1", rows + " rows to write in under them, the last week too"},
    };
    for (const auto& [path, phrase] : phrases) {
        EXPECT_NE(text_of(path).find(phrase), std::string::npos)
            << path << " should say \"" << phrase << "\"";
    }
}

// The README's printing recipe: the range of a month of four, five and six
// weeks (February 2015, April 2003, August 2015), and the height of the
// longest at the recipe's row height.
TEST(Figures, ThePrintRecipesRangesAsTheSheetHasThem) {
    const int four = last_row_to_print(sheet_of(2015, 2));
    const int five = last_row_to_print(sheet_of(2003, 4));
    const int six = last_row_to_print(sheet_of(2015, 8));
    char height[16];
    (void)std::snprintf(height, sizeof height, "%.1f", six * 0.9);
    const std::string phrases[] = {
        "Type `A1:G" + std::to_string(five) + "` into the **Name Box**",
        "the " + in_words(rows_to_write) + " rows under its last week",
        "`A1:G" + std::to_string(six) + "` for a six-week month, `A1:G" + std::to_string(four) +
            "` for a February of four weeks",
        "plus " + in_words(rows_to_write) + ".",
        "A six-week month is " + std::to_string(six) + " rows, " + height + " cm at 0.9 cm",
    };
    const std::string readme = text_of("README.md");
    for (const std::string& phrase : phrases) {
        EXPECT_NE(readme.find(phrase), std::string::npos) << "README.md should say \"" << phrase << "\"";
    }
}

}  // namespace
