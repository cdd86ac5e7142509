// The page's bytes and layout as pure functions: every month fits the
// buffer and repeats byte for byte, the PDF's cross-reference table points
// at its objects, and the layout keeps inside what printers print.
#include "page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "paper.hpp"
#include "process.hpp"
#include "sheet.hpp"

namespace {

std::string page_of(int year, int month, paper kind) {
    static char buffer[page_max_bytes];
    const int length = format_page(buffer, year, month, compute_month_layout(year, month), kind);
    EXPECT_LE(length, page_max_bytes);
    return std::string(buffer, static_cast<std::size_t>(length));
}

constexpr paper papers[] = {paper::a4, paper::letter};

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
    EXPECT_EQ(page_of(2003, 4, paper::a4), read_file(FIXTURE_DIR "/april-2003-a4.pdf"));
}

TEST(Page, EveryMonthFitsAndRepeatsByteForByte) {
    // A 400-year cycle holds every shape of month; the years around it
    // every length of the year's number.
    for (const paper kind : papers) {
        for (int year : {0, 9, 99, 999, 9999}) {
            for (int month = 1; month <= 12; ++month) {
                EXPECT_EQ(page_of(year, month, kind), page_of(year, month, kind));
            }
        }
        for (int year = 2000; year < 2400; ++year) {
            for (int month = 1; month <= 12; ++month) {
                const std::string pdf = page_of(year, month, kind);
                ASSERT_EQ(pdf.compare(0, 9, "%PDF-1.4\n"), 0);
            }
        }
    }
}

TEST(Page, CrossReferencesPointAtTheObjects) {
    for (const paper kind : papers) {
        for (const auto& [year, month] : {std::pair{2003, 4}, std::pair{0, 1}, std::pair{9999, 12}}) {
            SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month));
            expect_sound_cross_references(page_of(year, month, kind));
        }
    }
}

// In thousandths of a point.
constexpr long mm(double millimetres) {
    return static_cast<long>(millimetres * 72000 / 25.4);
}

TEST(Page, GeometryKeepsToThePrintableAreaAndRoomToWrite) {
    for (const paper kind : papers) {
        const paper_size size = size_of(kind);
        for (int weeks = 4; weeks <= 6; ++weeks) {
            SCOPED_TRACE(std::to_string(weeks) + " weeks on " + (kind == paper::a4 ? "A4" : "Letter"));
            const page_geometry grid = page_geometry_for(kind, weeks);
            // The crop box in the middle of the paper, inside 15 mm at the
            // sides and 17 mm at the top and the bottom.
            EXPECT_EQ(grid.crop[0], size.width - grid.crop[2]);
            EXPECT_EQ(grid.crop[1], size.height - grid.crop[3]);
            EXPECT_GE(grid.crop[0], mm(15));
            EXPECT_GE(grid.crop[1], mm(17));
            // The grid inside it, a little away from its edges.
            EXPECT_GE(grid.left - grid.crop[0], mm(2));
            EXPECT_GE(grid.crop[2] - grid.right, mm(2));
            EXPECT_GE(grid.crop[3] - grid.title_baseline, mm(6));
            const long bottom = grid.weekday_bottom - grid.rows * grid.row_height;
            EXPECT_GE(bottom - grid.crop[1], mm(2));
            EXPECT_EQ(grid.rows, rows_a_week * weeks);
            EXPECT_GE(grid.row_height, mm(8));
        }
    }
}

TEST(Paper, NamesAsLibpaperReadsThem) {
    const struct {
        const char* text;
        bool named;
        paper kind;
    } cases[] = {
        {"a4\n", true, paper::a4},
        {"letter\n", true, paper::letter},
        {"Letter", true, paper::letter},
        {"LETTER", true, paper::letter},
        {"  \t letter  \n", true, paper::letter},
        {"# the system's paper\nletter\n", true, paper::letter},
        {"letter# a comment right after", true, paper::letter},
        {"letterhead\n", true, paper::a4},
        {"legal\n", true, paper::a4},
        {"a4 letter\n", true, paper::a4},
        {"", false, paper::a4},
        {" \n\t\n", false, paper::a4},
        {"# nothing but a comment\n", false, paper::a4},
    };
    for (const auto& c : cases) {
        paper kind = paper::a4;
        EXPECT_EQ(paper_named(c.text, std::string(c.text).size(), &kind), c.named) << c.text;
        if (c.named) {
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

TEST(Paper, TheLocalesSizeInMillimetres) {
    EXPECT_EQ(paper_measuring(216, 279), paper::letter);
    EXPECT_EQ(paper_measuring(210, 297), paper::a4);
    EXPECT_EQ(paper_measuring(216, 356), paper::a4);
}

}  // namespace
