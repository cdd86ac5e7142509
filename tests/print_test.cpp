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

// A greyscale page as pdftoppm writes it (binary PGM, 8 bits).
struct page_image {
    int width = 0;
    int height = 0;
    std::string pixels;
    bool dark(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 160; }
};

page_image read_pgm(const std::string& bytes) {
    page_image image;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0) {
        return {};
    }
    image.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        return {};
    }
    return image;
}

// The middles of runs of adjacent marked positions, in cm from the edge.
std::vector<double> line_positions(const std::vector<bool>& marked) {
    std::vector<double> lines;
    for (std::size_t begin = 0; begin < marked.size();) {
        if (!marked[begin]) {
            ++begin;
            continue;
        }
        std::size_t end = begin;
        while (end < marked.size() && marked[end]) {
            ++end;
        }
        lines.push_back((static_cast<double>(begin + end - 1) / 2 + 0.5) * cm_per_dot);
        begin = end;
    }
    return lines;
}

// Lines across the page (across: rows of dots dark over most of the
// table's width, extent_cm) or down it (columns dark over most of its
// height).
std::vector<double> ruled_lines(const page_image& image, bool across, double extent_cm) {
    const int lines = across ? image.height : image.width;
    const int length = across ? image.width : image.height;
    std::vector<bool> marked(lines);
    for (int line = 0; line < lines; ++line) {
        int count = 0;
        for (int along = 0; along < length; ++along) {
            count += (across ? image.dark(along, line) : image.dark(line, along)) ? 1 : 0;
        }
        marked[line] = count * cm_per_dot > 0.9 * extent_cm;
    }
    return line_positions(marked);
}

// The middle, in cm from the top of the page, of the last word that
// pdftotext -bbox lists with this text; -1 when there is none.
double last_word_middle(const std::string& bbox_html, const std::string& text) {
    const std::string end = ">" + text + "</word>";
    const std::size_t found = bbox_html.rfind(end);
    if (found == std::string::npos) {
        return -1;
    }
    const std::size_t start = bbox_html.rfind("<word ", found);
    const std::string word = bbox_html.substr(start, found - start);
    auto attribute = [&word](const std::string& name) {
        const std::size_t at = word.find(name + "=\"");
        return at == std::string::npos ? -1.0 : std::strtod(word.c_str() + at + name.size() + 2, nullptr);
    };
    return (attribute("yMin") + attribute("yMax")) / 2 * cm_per_point;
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
    const page_image page = read_pgm(read_file(folder + "/page.pgm"));
    ASSERT_GT(page.width, 0);

    // The grid: one line above each row and one under the last, from the
    // top margin down (no header above it), 0.9 cm (or 0.8 cm) apart; and
    // eight lines down the page, 2.4 cm apart.
    const std::vector<double> across = ruled_lines(page, true, 7 * column_cm);
    ASSERT_EQ(across.size(), static_cast<std::size_t>(c.rows + 1));
    for (int i = 0; i <= c.rows; ++i) {
        EXPECT_NEAR(across[i], margin_cm + i * c.row_cm, 0.05) << "line " << i;
    }
    const std::vector<double> down = ruled_lines(page, false, c.rows * c.row_cm);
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
