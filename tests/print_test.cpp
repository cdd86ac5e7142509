// The month printed as the README's printing steps print it: doc/render-print.sh
// lays the sheet out with the steps' settings and has LibreOffice print it
// to PDF; the page is then rendered as a printer would put it on paper and
// its grid lines measured. Every week, the last one too, must keep its three
// rows to write in, and the month must stay on one page: Calc drops the rows
// that do not fit without a word (a page of nothing but empty cells is not
// printed), so counting pages alone would not tell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "page_image.hpp"
#include "process.hpp"

namespace {

constexpr double cm_per_point = 2.54 / 72;
constexpr int dots_per_inch = 200;
constexpr double cm_per_dot = 2.54 / dots_per_inch;
constexpr double margin_cm = 2.0;
constexpr double column_cm = 2.4;

struct print_case {
    const char* name;
    const char* year;
    const char* month;
    const char* paper;
    const char* page_size;  // as pdfinfo reports it
    const char* last_day;
    int rows;  // down to three rows under the last week
    double row_cm;
};

const print_case print_cases[] = {
    {"FiveWeeksOnA4", "2003", "4", "a4", "595.304 x 841.89 pts (A4)", "30", 24, 0.9},
    {"SixWeeksOnA4", "2003", "8", "a4", "595.304 x 841.89 pts (A4)", "31", 28, 0.9},
    {"FiveWeeksOnLetter", "2003", "4", "letter", "612 x 792 pts (letter)", "30", 24, 0.9},
    {"SixWeeksOnLetter", "2003", "8", "letter", "612 x 792 pts (letter)", "31", 28, 0.8},
};

// Cases by name in gtest's messages, not as bytes.
void PrintTo(const print_case& c, std::ostream* out) {
    *out << c.name;
}

process_result run_in(const std::string& folder, const std::vector<std::string>& arguments) {
    process_request request;
    request.program = arguments[0];
    request.arguments = arguments;
    request.folder = folder;
    request.set_env = {"HOME=" + folder, "LANG=C.UTF-8"};
    return run_process(request);
}

// The middle, in cm from the top of the page, of the last word that
// pdftotext -bbox lists with this text; -1 when there is none.
double last_word_middle(const std::string& bbox_html, const std::string& text) {
    double middle = -1;
    for (const placed_word& word : placed_words(bbox_html)) {
        if (word.text == text) {
            middle = (word.top + word.bottom) / 2 * cm_per_point;
        }
    }
    return middle;
}

// Ruled lines in cm from the edge.
std::vector<double> ruled_lines_cm(const page_image& image, bool across, double extent_cm) {
    std::vector<double> lines = ruled_lines(image, across, extent_cm / cm_per_dot);
    for (double& line : lines) {
        line *= cm_per_dot;
    }
    return lines;
}

class PrintedMonth : public ::testing::TestWithParam<print_case> {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
};

TEST_P(PrintedMonth, KeepsThreeRowsUnderEveryWeekOnOnePage) {
    const print_case& c = GetParam();
    const process_result rendered = run_in(folder, {"sh", std::string(DOC_DIR) + "/render-print.sh",
                                                    RURURID_EXE, c.year, c.month, c.paper, "print.pdf"});
    ASSERT_EQ(rendered.status, 0) << rendered.out << rendered.err;

    const process_result info = run_in(folder, {"pdfinfo", "print.pdf"});
    EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nPage size:       " + std::string(c.page_size) + "\n"), std::string::npos)
        << info.out;

    ASSERT_EQ(run_in(folder, {"pdftoppm", "-gray", "-r", std::to_string(dots_per_inch), "-singlefile",
                              "print.pdf", "page"})
                  .status,
              0);
    const page_image page = read_image(read_file(folder + "/page.pgm"));
    ASSERT_GT(page.width, 0);

    // The grid: one line above each row and one under the last, from the
    // top margin down (no header above it), 0.9 cm (or 0.8 cm) apart; and
    // eight lines down the page, 2.4 cm apart.
    const std::vector<double> across = ruled_lines_cm(page, true, 7 * column_cm);
    ASSERT_EQ(across.size(), static_cast<std::size_t>(c.rows + 1));
    for (int i = 0; i <= c.rows; ++i) {
        EXPECT_NEAR(across[i], margin_cm + i * c.row_cm, 0.05) << "line " << i;
    }
    const std::vector<double> down = ruled_lines_cm(page, false, c.rows * c.row_cm);
    ASSERT_EQ(down.size(), 8U);
    for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(down[j], margin_cm + j * column_cm, 0.05) << "line " << j;
    }

    // The last day's number stands in the fourth row from the bottom: its
    // week has its three rows under it.
    const process_result words = run_in(folder, {"pdftotext", "-bbox", "print.pdf", "-"});
    ASSERT_EQ(words.status, 0) << words.err;
    const double last_day = last_word_middle(words.out, c.last_day);
    EXPECT_GT(last_day, across[c.rows - 4]);
    EXPECT_LT(last_day, across[c.rows - 3]);
}

INSTANTIATE_TEST_SUITE_P(Months, PrintedMonth, ::testing::ValuesIn(print_cases),
                         [](const ::testing::TestParamInfo<print_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
