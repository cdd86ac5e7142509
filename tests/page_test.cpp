// The page's bytes and layout as pure functions: every month on every paper
// fits the buffer, whose end every write keeps to, and repeats byte for
// byte; the PDF's cross-reference table points at its objects; the layout
// keeps inside what printers print with room to write; the font has every
// character the page can show. And the papers: their names as libpaper
// reads them, their sizes, the lines of libpaper's files.
#include "page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "era.hpp"
#include "holidays.hpp"
#include "page_font.hpp"
#include "page_image.hpp"
#include "paper.hpp"
#include "process.hpp"
#include "sheet.hpp"

namespace {

std::string page_of(int year, int month, paper_size paper) {
    return page_bytes(year, month, paper);
}

// Every object the cross-reference table lists starts where it says.
void expect_sound_cross_references(const std::string& pdf) {
    const std::size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const std::size_t xref = std::strtoul(pdf.c_str() + startxref + 10, nullptr, 10);
    ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    const std::size_t count = std::strtoul(pdf.c_str() + xref + 7, nullptr, 10);
    std::size_t entry = pdf.find('\n', xref + 7) + 1;
    EXPECT_EQ(pdf.compare(entry, 20, "0000000000 65535 f\r\n"), 0);
    for (std::size_t number = 1; number < count; ++number) {
        entry += 20;
        const std::size_t offset = std::strtoul(pdf.c_str() + entry, nullptr, 10);
        EXPECT_EQ(pdf.compare(offset, std::to_string(number).size() + 7, std::to_string(number) + " 0 obj\n"),
                  0)
            << "object " << number;
    }
    EXPECT_NE(pdf.find("trailer\n<< /Size " + std::to_string(count) + " "), std::string::npos);
    EXPECT_EQ(pdf.compare(pdf.size() - 6, 6, "%%EOF\n"), 0);
}

// The page of April 2003 on A4 as it has been made: a change of the page's
// bytes is made on purpose, with the fixture made anew (doc/render-page.sh
// makes the picture of it).
TEST(Page, April2003OnA4IsTheFixture) {
    EXPECT_EQ(page_of(2003, 4, paper_called("A4")), read_file(FIXTURE_DIR "/april-2003-a4.pdf"));
}

TEST(Page, EveryMonthOnEveryPaperFitsAndRepeatsByteForByte) {
    // A 400-year cycle holds every shape of month, the years of holidays
    // and eras among them; the years around it every length of the year's
    // number.
    for (int year = 1900; year < 2300; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const std::string pdf = page_of(year, month, paper_called("A4"));
            ASSERT_EQ(pdf.compare(0, 9, "%PDF-1.4\n"), 0) << year << "-" << month;
        }
    }
    for (std::size_t i = 0; i < named_paper_count; ++i) {
        // The page's box is the paper's, upright.
        const paper_size size = upright(named_papers[i].size);
        const auto points = [](long thousandths) {
            std::string text = std::to_string(thousandths / 1000);
            if (thousandths % 1000 != 0) {
                text += '.';
                text += std::to_string(1000 + thousandths % 1000).substr(1);
                text.erase(text.find_last_not_of('0') + 1);
            }
            return text;
        };
        const std::string media_box =
            "/MediaBox [0 0 " + points(size.width) + " " + points(size.height) + "]";
        for (const auto& [year, month] : {std::pair{0, 1}, std::pair{1989, 1}, std::pair{2019, 5},
                                          std::pair{2003, 3}, std::pair{9999, 12}}) {
            const std::string pdf = page_of(year, month, named_papers[i].size);
            ASSERT_FALSE(pdf.empty()) << named_papers[i].name << " " << year << "-" << month;
            EXPECT_NE(pdf.find(media_box), std::string::npos) << named_papers[i].name << ": " << media_box;
            EXPECT_EQ(pdf, page_of(year, month, named_papers[i].size));
        }
    }
}

TEST(Page, WritesNothingPastTheBuffersEnd) {
    const std::string whole = page_of(2019, 5, paper_called("A4"));
    ASSERT_FALSE(whole.empty());
    const month_layout layout = compute_month_layout(2019, 5);
    std::string buffer(whole.size() + 64, '\x55');
    for (const std::size_t capacity :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, whole.size() / 2, whole.size() - 1}) {
        buffer.assign(whole.size() + 64, '\x55');
        EXPECT_EQ(format_page(buffer.data(), static_cast<int>(capacity), 2019, 5, layout, paper_called("A4")),
                  -1)
            << capacity;
        EXPECT_EQ(buffer.find_first_not_of('\x55', capacity), std::string::npos) << capacity;
    }
    EXPECT_EQ(format_page(buffer.data(), static_cast<int>(whole.size()), 2019, 5, layout, paper_called("A4")),
              static_cast<int>(whole.size()));
    EXPECT_EQ(buffer.compare(0, whole.size(), whole), 0);
}

TEST(Page, CrossReferencesPointAtTheObjects) {
    for (const char* paper : {"A4", "Letter", "A10"}) {
        for (const auto& [year, month] : {std::pair{2003, 4}, std::pair{0, 1}, std::pair{9999, 12}}) {
            SCOPED_TRACE(std::string(paper) + " " + std::to_string(year) + "-" + std::to_string(month));
            expect_sound_cross_references(page_of(year, month, paper_called(paper)));
        }
    }
}

// The font has a glyph for every character that a page can show: the
// digits, the marks of the title and the weekdays, every holiday's and
// every era's name.
TEST(Page, FontHasEveryCharacterThePageShows) {
    const auto has = [](char32_t code) {
        for (std::size_t i = 0; i < page_glyph_count; ++i) {
            if (page_glyphs[i].code == code) {
                return true;
            }
        }
        return false;
    };
    std::u32string shown = U"0123456789年月日火水木金土（）・元";
    for (std::size_t i = 0; i < holiday_rule_count; ++i) {
        shown += holiday_rules[i].name;
    }
    for (std::size_t i = 0; i < era_count; ++i) {
        shown += eras[i].name;
    }
    for (const char32_t code : shown) {
        EXPECT_TRUE(has(code)) << "U+" << std::hex << static_cast<unsigned long>(code);
    }
    for (std::size_t i = 1; i < page_glyph_count; ++i) {
        EXPECT_LT(page_glyphs[i - 1].code, page_glyphs[i].code) << "the glyphs are looked up in order";
    }
}

// In thousandths of a point.
constexpr long mm(double millimetres) {
    return static_cast<long>(millimetres * 72000 / 25.4);
}

TEST(Page, GeometryKeepsToThePrintableAreaAndRoomToWrite) {
    // The least height of a row to write in for a month of six weeks.
    const struct {
        const char* paper;
        double row_mm;
    } cases[] = {{"A4", 8}, {"Letter", 8}, {"B5", 8}, {"JIS B5", 8}, {"A5", 6}, {"Legal", 8}, {"A3", 8}};
    for (const auto& c : cases) {
        const paper_size size = paper_called(c.paper);
        for (int weeks = 4; weeks <= 6; ++weeks) {
            SCOPED_TRACE(std::to_string(weeks) + " weeks on " + c.paper);
            const page_geometry grid = page_geometry_for(size, weeks);
            EXPECT_EQ(grid.scale, 1000);
            EXPECT_EQ(grid.paper.width, size.width);
            EXPECT_EQ(grid.paper.height, size.height);
            // The crop box in the middle of the paper, 15 mm in at the
            // sides and 17 mm at the top and the bottom.
            EXPECT_EQ(grid.crop[0], size.width - grid.crop[2]);
            EXPECT_EQ(grid.crop[1], size.height - grid.crop[3]);
            EXPECT_NEAR(grid.crop[0], mm(15), 1);
            EXPECT_NEAR(grid.crop[1], mm(17), 1);
            // The grid inside it, a little away from its edges.
            EXPECT_GE(grid.left - grid.crop[0], mm(2));
            EXPECT_GE(grid.crop[2] - grid.right, mm(2));
            EXPECT_GE(grid.crop[3] - grid.title_baseline, mm(8));
            const long bottom = grid.weekday_bottom - grid.weeks * grid.week_height;
            EXPECT_GE(bottom - grid.crop[1], mm(2));
            EXPECT_EQ(grid.week_height, grid.band_height + rows_to_write * grid.row_height);
            EXPECT_GE(grid.row_height, mm(c.row_mm));
            EXPECT_GE(grid.band_height, mm(5));
        }
    }
}

TEST(Page, PaperTooSmallIsDrawnToScaleInsideIt) {
    for (const char* name : {"A6", "A7", "A10", "B10", "C7"}) {
        SCOPED_TRACE(name);
        const paper_size size = paper_called(name);
        const page_geometry grid = page_geometry_for(size, 6);
        // The same scale for a month of any weeks.
        EXPECT_EQ(page_geometry_for(size, 4).scale, grid.scale);
        EXPECT_LT(grid.scale, 1000);
        EXPECT_GT(grid.scale, 0);
        // Drawn to scale, the rows are 5 mm high.
        EXPECT_GE(grid.row_height, mm(5));
        EXPECT_GE(grid.crop[0], 0);
        EXPECT_GE(grid.crop[1], 0);
        EXPECT_LE(grid.crop[2], size.width);
        EXPECT_LE(grid.crop[3], size.height);
        EXPECT_LE(grid.right * grid.scale / 1000, size.width);
        EXPECT_LE((grid.title_baseline + mm(10)) * grid.scale / 1000, size.height);
        const std::string pdf = page_of(2003, 3, size);
        EXPECT_NE(pdf.find(" 0 0 cm\n"), std::string::npos);
    }
    // Where there is room, no scale at all.
    EXPECT_EQ(page_of(2003, 3, paper_called("A4")).find(" 0 0 cm\n"), std::string::npos);
}

TEST(Page, APaperWiderThanTallGetsThePageOfItsUprightTwin) {
    EXPECT_EQ(page_of(2026, 8, paper_called("Ledger")), page_of(2026, 8, paper_called("Tabloid")));
    const paper_size a4 = paper_called("A4");
    EXPECT_EQ(page_of(2026, 8, {a4.height, a4.width}), page_of(2026, 8, a4));
}

TEST(Paper, NamesAsLibpaperMatchesThem) {
    const struct {
        const char* text;
        const char* paper;  // nullptr for none
    } cases[] = {
        {"a4", "A4"},
        {"A4", "A4"},
        {"letter", "Letter"},
        {"LETTER", "Letter"},
        {"  \t letter  ", "Letter"},
        {"b5", "B5"},
        {"JIS B5", "JIS B5"},
        {"jis b5", "JIS B5"},
        {"jisb5", "jisb5"},
        {"a5", "A5"},
        {"legal", "Legal"},
        {"half letter", "Half Letter"},
        {"halfletter", "halfletter"},
        {"comm10", "Comm10"},
        {"a4 letter", "A4"},  // libpaper 1 reads the first word
        {"letterhead", nullptr},
        {"a44", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const named_paper* paper = paper_of_name(c.text, std::strlen(c.text));
        if (c.paper == nullptr) {
            EXPECT_EQ(paper, nullptr) << c.text;
        } else {
            ASSERT_NE(paper, nullptr) << c.text;
            EXPECT_STREQ(paper->name, c.paper) << c.text;
        }
    }
}

TEST(Paper, SizesOfTheTable) {
    const struct {
        const char* name;
        long width_mm, height_mm;
    } cases[] = {{"A4", 210, 297},     {"Letter", 216, 279}, {"B5", 176, 250}, {"JIS B5", 182, 257},
                 {"A5", 148, 210},     {"Legal", 216, 356},  {"A10", 26, 37},  {"Tabloid", 279, 432},
                 {"Ledger", 432, 279}, {"jisb5", 182, 257}};
    for (const auto& c : cases) {
        const paper_size size = paper_called(c.name);
        EXPECT_EQ(whole_millimetres(size.width), c.width_mm) << c.name;
        EXPECT_EQ(whole_millimetres(size.height), c.height_mm) << c.name;
    }
    EXPECT_EQ(paper_called("A4").width, 595276);
    EXPECT_EQ(paper_called("Letter").height, 792000);
    // Every Windows code once, and the locale's codes of Letter and A4.
    for (std::size_t i = 0; i < named_paper_count; ++i) {
        if (named_papers[i].windows_code != 0) {
            EXPECT_EQ(paper_of_windows_code(named_papers[i].windows_code), &named_papers[i])
                << named_papers[i].name;
        }
    }
    EXPECT_STREQ(paper_of_windows_code(1)->name, "Letter");
    EXPECT_STREQ(paper_of_windows_code(9)->name, "A4");
    EXPECT_EQ(paper_of_windows_code(0), nullptr);
    EXPECT_EQ(paper_of_windows_code(12345), nullptr);
}

TEST(Paper, TheLocalesSizeInMillimetres) {
    EXPECT_STREQ(paper_measuring(216, 279)->name, "Letter");
    EXPECT_STREQ(paper_measuring(210, 297)->name, "A4");
    EXPECT_STREQ(paper_measuring(216, 356)->name, "Legal");
    EXPECT_STREQ(paper_measuring(182, 257)->name, "JIS B5");
    EXPECT_EQ(paper_measuring(1, 2), nullptr);
}

// PAPERSIZE's value, whole, as libpaper takes it.
TEST(Paper, NameOfAValue) {
    const struct {
        std::string value;
        std::string name;
    } cases[] = {
        {"a4", "a4"},
        {"  JIS B5 \n", "JIS B5"},
        {"#b5", "#b5"},
        {",b5", ",b5"},
        {"", ""},
        {" \t", ""},
        {std::string(300, 'x'), std::string(paper_name_max, 'x')},
    };
    for (const auto& c : cases) {
        char name[paper_name_max + 1];
        EXPECT_EQ(name_of_value(c.value.c_str(), name), c.name.size()) << c.value;
        EXPECT_EQ(std::string(name), c.name) << c.value;
    }
}

// A papersize file's setting, scanned in pieces of every size: blanks and
// comments of any length before it, the name up to the end of its line.
TEST(Paper, SettingOfAFile) {
    const struct {
        std::string file;
        const char* setting;
    } cases[] = {
        {"a4\n", "a4"},
        {"  letter  ", "letter"},
        {"JIS B5\n", "JIS B5"},
        {"JIS B5,182,257,mm\n", "JIS B5"},
        {"letter# a comment right after", "letter"},
        {"# the system's paper\n\n\t\n  b5 \r\nletter\n", "b5"},
        {"# " + std::string(100000, '#') + "\n" + std::string(9000, ' ') + "\n" + std::string(5000, ' ') +
             "letter\n",
         "letter"},
        {"    " + std::string(300, 'x') + "\n", nullptr},  // the first 255 bytes of it
        {"# nothing but a comment\n", ""},
        {"", ""},
        {" \t\r\n", ""},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.file.size() + 1}) {
            setting_scan scan;
            start_setting_scan(&scan);
            bool whole = false;
            for (std::size_t at = 0; at < c.file.size() && !whole; at += piece) {
                whole = scan_setting(&scan, c.file.data() + at, std::min(piece, c.file.size() - at));
            }
            const std::size_t length = end_setting_scan(&scan);
            const std::string want = c.setting != nullptr ? c.setting : std::string(paper_name_max, 'x');
            EXPECT_EQ(std::string(scan.name, length), want)
                << c.file.substr(0, 40) << " in pieces of " << piece;
        }
    }
}

TEST(Paper, LinesOfAPaperspecsFile) {
    const struct {
        const char* line;
        const char* name;    // nullptr: no paper
        long width, height;  // 0: a paper without a size
    } cases[] = {
        {"A4,210,297,mm", "A4", 595276, 841890},
        {"Letter,8.5,11,in", "Letter", 612000, 792000},
        {" Comm 10 , 4.125 , 9.5 , IN ", "Comm 10", 297000, 684000},
        {"Mine,100,200,pt", "Mine", 100000, 200000},
        {"Postcard,100,148,mm\r", "Postcard", 283465, 419528},
        {"A4,210,297,mm,more", "A4", 595276, 841890},
        {"A4,210,297", "A4", 0, 0},  // named, without a size
        {"A4,210,297,cm", "A4", 0, 0},
        {"A4,-210,297,mm", "A4", 0, 0},
        {"A4,0,297,mm", "A4", 0, 0},
        {"A4,1e3,297,mm", "A4", 0, 0},
        {"Huge,300,3000000,in", "Huge", 0, 0},
        {"A4,", "A4", 0, 0},
        {",210,297,mm", nullptr, 0, 0},
        {"# a comment", nullptr, 0, 0},
        {"A4", nullptr, 0, 0},
        {"Tab\tin name,100,200,mm", nullptr, 0, 0},
        {"はがき,100,148,mm", "はがき", 283465, 419528},
        {"", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        specified_paper paper = {};
        const specs_line found = paper_in_specs_line(c.line, std::strlen(c.line), &paper);
        const specs_line want = c.name == nullptr ? specs_line::none
                                : c.width == 0    ? specs_line::without_size
                                                  : specs_line::paper;
        EXPECT_EQ(found, want) << c.line;
        if (c.name != nullptr) {
            EXPECT_STREQ(paper.name, c.name) << c.line;
        }
        if (want == specs_line::paper) {
            EXPECT_EQ(paper.size.width, c.width) << c.line;
            EXPECT_EQ(paper.size.height, c.height) << c.line;
        }
    }
}

}  // namespace
