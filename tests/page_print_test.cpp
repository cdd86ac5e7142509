// rururid-print as a user runs it, and its page as viewers and printers
// show it: the page of every shape of month on A4 and on Letter measured
// where poppler puts it, drawn alike by three renderers that have no
// Japanese font, printed at its true size through CUPS, on the paper the
// system is set for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calendar_file.hpp"
#include "holiday_reference.hpp"
#include "needs.hpp"
#include "page.hpp"
#include "page_image.hpp"
#include "paper.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "sheet.hpp"
#include "tool_runner.hpp"

namespace {

// Fine enough for the writing lines, 0.4 pt thin.
constexpr int dots_per_inch = 300;
constexpr double dots_per_mm = dots_per_inch / 25.4;
constexpr double dots_per_point = dots_per_inch / 72.0;

// A fontconfig that knows no font at all: a page must bring its own.
std::string no_fonts_config() {
    static const std::string path = [] {
        const std::string folder = std::string(BUILD_DIR) + "/no-fonts";
        std::filesystem::create_directories(folder + "/cache");
        write_file(folder + "/fonts.conf",
                   "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                   "<fontconfig><cachedir>" +
                       folder + "/cache</cachedir></fontconfig>\n");
        return folder + "/fonts.conf";
    }();
    return path;
}

// A program of the machine run in folder, seeing no font.
process_result run_in(const std::string& folder, const std::vector<std::string>& arguments) {
    process_request request;
    request.program = arguments[0];
    request.arguments = arguments;
    request.folder = folder;
    request.set_env = {"FONTCONFIG_FILE=" + no_fonts_config(), "HOME=" + folder, "LANG=C.UTF-8"};
    return run_process(request);
}

// The page rendered by poppler as it lies on the paper (the media box),
// in grey or in colour.
page_image render_paper(const std::string& folder, const std::string& pdf, bool colour = false,
                        int dpi = dots_per_inch) {
    std::vector<std::string> arguments = {"pdftoppm",    "-r", std::to_string(dpi),
                                          "-singlefile", pdf,  folder + "/paper"};
    if (!colour) {
        arguments.insert(arguments.begin() + 1, "-gray");
    }
    const process_result rendered = run_in(folder, arguments);
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    return read_image(read_file(folder + (colour ? "/paper.ppm" : "/paper.pgm")));
}

// The grid's lines: across the page and down it, in dots from the top
// and the left.
struct found_grid {
    std::vector<double> across;
    std::vector<double> down;
};

found_grid grid_of(const page_image& image) {
    // The grid is some 5/6 of the page wide and 3/4 of it high.
    return {ruled_lines(image, true, 0.75 * image.width), ruled_lines(image, false, 0.65 * image.height)};
}

// How much ink a line across holds at its middle, summed over the dots
// around it down a few columns of the page: its weight.
double ink_of_line(const page_image& image, double across, int from_x, int to_x) {
    double ink = 0;
    for (int x = from_x; x < to_x; ++x) {
        for (int y = static_cast<int>(across) - 6; y <= static_cast<int>(across) + 6; ++y) {
            ink += 255 - image.grey(x, y);
        }
    }
    return ink / (to_x - from_x);
}

struct page_case {
    int year;
    int month;
    const char* paper;  // as PAPERSIZE names it
    const char* title;  // nullptr: the year and the month, the era not looked at
};

void PrintTo(const page_case& c, std::ostream* out) {
    *out << c.year << "-" << c.month << " on " << c.paper;
}

// Every shape a month takes: its 1st on each weekday, four, five and six
// weeks, and the first and the last month of the calendar; on A4 and
// Letter. Months of many holidays and of two eras on A4; a six-week month
// on the smaller papers.
std::vector<page_case> page_cases() {
    std::vector<std::pair<int, int>> months = {{2015, 2}, {0, 1}, {9999, 12}};
    for (int weekday = 0; weekday < 7; ++weekday) {
        for (int month = 1;; ++month) {
            if (reference_layout(2003 + (month - 1) / 12, (month - 1) % 12 + 1).first_weekday == weekday) {
                months.emplace_back(2003 + (month - 1) / 12, (month - 1) % 12 + 1);
                break;
            }
        }
    }
    std::vector<page_case> cases;
    for (const char* paper : {"a4", "letter"}) {
        for (const auto& [year, month] : months) {
            cases.push_back({year, month, paper, nullptr});
        }
    }
    const page_case named[] = {
        {2019, 5, "a4", "2019年（令和元年）5月"},
        {2019, 4, "a4", "2019年（平成31年）4月"},
        {1989, 1, "a4", "1989年（昭和64年・平成元年）1月"},
        {2026, 9, "a4", "2026年（令和8年）9月"},
        {2020, 7, "a4", "2020年（令和2年）7月"},
        {1912, 7, "a4", "1912年（明治45年・大正元年）7月"},
        {1926, 12, "a4", "1926年（大正15年・昭和元年）12月"},
        {1872, 12, "a4", "1872年12月"},
        {1873, 1, "a4", "1873年（明治6年）1月"},
        {2003, 3, "b5", nullptr},
        {2003, 3, "JIS B5", nullptr},
        {2003, 3, "a5", nullptr},
        {2003, 3, "legal", nullptr},
    };
    cases.insert(cases.end(), std::begin(named), std::end(named));
    return cases;
}

class PrintedPage : public ::testing::TestWithParam<page_case> {
protected:
    void SetUp() override {
        SKIP_IF_MISSING(missing(need::desktop));
        folder = make_temp_folder();
    }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
};

// The least height of a row to write in on each paper.
double least_row_mm(const std::string& paper) {
    return paper == "a5" ? 6 : 8;
}

TEST_P(PrintedPage, IsACalendarsPageOfTheMonth) {
    const page_case& c = GetParam();
    process_request request = tool_request(
        *tool_runners()[0], {std::to_string(c.year), std::to_string(c.month)}, folder, tool_kind::page);
    request.set_env.push_back(std::string("PAPERSIZE=") + c.paper);
    const process_result result = run_process(request);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::string pdf = folder + "/" RURURID_PAGE_FILE;
    EXPECT_EQ(read_file(pdf), page_bytes(c.year, c.month, c.paper));
    EXPECT_FALSE(file_exists(folder + "/" RURURID_CALENDAR_FILE));

    // The paper's own size, and every font in the file.
    const paper_size size = paper_called(c.paper);
    const process_result boxes = run_in(folder, {"pdfinfo", "-box", pdf});
    const std::size_t media = boxes.out.find("MediaBox:");
    ASSERT_NE(media, std::string::npos) << boxes.out;
    double box[4] = {};
    std::istringstream(boxes.out.substr(media + 9)) >> box[0] >> box[1] >> box[2] >> box[3];
    EXPECT_NEAR(box[2] - box[0], size.width / 1000.0, 0.01) << boxes.out;
    EXPECT_NEAR(box[3] - box[1], size.height / 1000.0, 0.01) << boxes.out;
    EXPECT_NE(boxes.out.find("\nPages:           1\n"), std::string::npos) << boxes.out;
    const process_result fonts = run_in(folder, {"pdffonts", pdf});
    const std::vector<std::string> font_lines = [&] {
        std::vector<std::string> lines;
        std::istringstream in(fonts.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }();
    ASSERT_GT(font_lines.size(), 2U) << fonts.out;
    for (std::size_t i = 2; i < font_lines.size(); ++i) {
        EXPECT_NE(font_lines[i].find(" yes yes yes "), std::string::npos) << "embedded, subset, with a map\n"
                                                                          << fonts.out;
    }
    const process_result checked = run_in(folder, {"qpdf", "--check", pdf});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    // The grid as printed: eight lines down, and across the top of the
    // weekday row, then for every week its top, the line under its band
    // of numbers and those between its three rows to write in, and under
    // the last week its bottom.
    const page_image image = render_paper(folder, pdf);
    ASSERT_GT(image.width, 0);
    const found_grid grid = grid_of(image);
    const month_layout layout = reference_layout(c.year, c.month);
    const int weeks = (layout.first_weekday + layout.day_count + 6) / 7;
    ASSERT_EQ(grid.down.size(), 8U);
    ASSERT_EQ(grid.across.size(), static_cast<std::size_t>(2 + rows_a_week * weeks));
    for (std::size_t i = 1; i < grid.down.size(); ++i) {
        EXPECT_NEAR(grid.down[i] - grid.down[i - 1], grid.down[1] - grid.down[0], 1.5) << "column " << i;
    }
    // Each week's rows to write in, high enough; the lines between them
    // lighter than the borders of the weeks, yet ink.
    const int middle_left = static_cast<int>(grid.down[3]) + 10;
    const int middle_right = static_cast<int>(grid.down[4]) - 10;
    for (int week = 0; week < weeks; ++week) {
        const std::size_t top = 1 + static_cast<std::size_t>(rows_a_week * week);
        for (std::size_t row = top + 1; row < top + rows_a_week; ++row) {
            EXPECT_GE(grid.across[row + 1] - grid.across[row], least_row_mm(c.paper) * dots_per_mm)
                << "week " << week << " row " << row - top;
            const double line = ink_of_line(image, grid.across[row], middle_left, middle_right);
            const double border = ink_of_line(image, grid.across[top], middle_left, middle_right);
            EXPECT_GT(line, 0.1 * border) << "week " << week << " line " << row - top;
            EXPECT_LT(line, 0.6 * border) << "week " << week << " line " << row - top;
        }
    }
    // Every dot of ink within the margins: 15 mm, 17 mm at the bottom.
    int top = image.height;
    int bottom = 0;
    int left = image.width;
    int right = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.dark(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GE(top, 15 * dots_per_mm);
    EXPECT_LE(bottom, image.height - 17 * dots_per_mm);
    EXPECT_GE(left, 15 * dots_per_mm);
    EXPECT_LE(right, image.width - 15 * dots_per_mm);

    // The days of the months around shaded light grey, the month's own
    // boxes white: in the middle of each box's rows to write in.
    for (int cell = 0; cell < weeks * 7; ++cell) {
        const bool outside = cell < layout.first_weekday || cell >= layout.first_weekday + layout.day_count;
        const std::size_t week_top = 1 + static_cast<std::size_t>(rows_a_week * (cell / 7));
        const int x = static_cast<int>((grid.down[cell % 7] + grid.down[cell % 7 + 1]) / 2);
        const int y = static_cast<int>((grid.across[week_top + 1] + grid.across[week_top + 2]) / 2);
        if (outside) {
            EXPECT_GT(image.grey(x, y), 190) << "cell " << cell;
            EXPECT_LT(image.grey(x, y), 245) << "cell " << cell;
        } else {
            EXPECT_GT(image.grey(x, y), 250) << "cell " << cell;
        }
    }

    // The words where a reader looks for them: the title above the grid,
    // in its middle; the weekdays in their row; each day at the top left
    // of its box, in its week's band, with its holiday's name beside it.
    const process_result text = run_in(folder, {"pdftotext", "-bbox", pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<placed_word> words = placed_words(text.out);
    const auto column_of = [&](const placed_word& word) {
        const double middle = (word.left + word.right) / 2 * dots_per_point;
        for (int column = 0; column < 7; ++column) {
            if (middle > grid.down[column] && middle < grid.down[column + 1]) {
                return column;
            }
        }
        return -1;
    };
    const auto row_of = [&](const placed_word& word) {
        const double middle = (word.top + word.bottom) / 2 * dots_per_point;
        for (std::size_t row = 0; row + 1 < grid.across.size(); ++row) {
            if (middle > grid.across[row] && middle < grid.across[row + 1]) {
                return static_cast<int>(row);
            }
        }
        return middle < grid.across.front() ? -1 : -2;
    };
    const std::string weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    const std::map<std::string, std::string>& holidays = reference_holidays();
    // The colours as printed in colour: Sundays and holidays red,
    // Saturdays blue, the rest black.
    const page_image colours = render_paper(folder, pdf, true, 150);
    const auto colour_of = [&](const placed_word& word) {
        const double scale = 150.0 / 72;
        return colour_in(colours, static_cast<int>(word.left * scale), static_cast<int>(word.top * scale),
                         static_cast<int>(word.right * scale) + 1, static_cast<int>(word.bottom * scale) + 1);
    };
    const auto ink_of_weekday = [](int weekday, bool holiday) {
        return weekday == 0 || holiday ? ink_colour::red
               : weekday == 6          ? ink_colour::blue
                                       : ink_colour::neutral;
    };
    std::vector<int> seen(static_cast<std::size_t>(layout.day_count) + 1);
    std::vector<std::vector<placed_word>> names(static_cast<std::size_t>(layout.day_count) + 1);
    std::string title;
    double title_left = 1e9;
    double title_right = 0;
    int labels = 0;
    for (const placed_word& word : words) {
        const int row = row_of(word);
        if (row == -1) {
            title += word.text;
            title_left = std::min(title_left, word.left);
            title_right = std::max(title_right, word.right);
            continue;
        }
        const int column = column_of(word);
        ASSERT_GE(column, 0) << word.text;
        if (row == 0) {
            EXPECT_EQ(word.text, weekdays[column]);
            EXPECT_EQ(colour_of(word), ink_of_weekday(column, false)) << word.text;
            ++labels;
            continue;
        }
        // Every other word lies in a week's band.
        const int week = (row - 1) / rows_a_week;
        ASSERT_EQ((row - 1) % rows_a_week, 0) << word.text << " in row " << row;
        const int day = 7 * week + column - layout.first_weekday + 1;
        ASSERT_TRUE(day >= 1 && day <= layout.day_count) << word.text << " in an empty box";
        const auto holiday = holidays.find(day_key(c.year, c.month, day));
        EXPECT_EQ(colour_of(word), ink_of_weekday(column, holiday != holidays.end())) << word.text;
        // As dark in grey, as a printer in black and white prints it.
        EXPECT_GT(ink_in(image, static_cast<int>(word.left * dots_per_point),
                         static_cast<int>(word.top * dots_per_point),
                         static_cast<int>(word.right * dots_per_point) + 1,
                         static_cast<int>(word.bottom * dots_per_point) + 1),
                  20)
            << word.text;
        if (word.text == std::to_string(day)) {
            EXPECT_LT(word.left * dots_per_point - grid.down[column], 3 * dots_per_mm) << "day " << day;
            ++seen[static_cast<std::size_t>(day)];
        } else {
            // A name, on one line or two, at the right of the box.
            ASSERT_NE(holiday, holidays.end()) << word.text << " on day " << day;
            EXPECT_LT(grid.down[column + 1] - word.right * dots_per_point, 3 * dots_per_mm) << "day " << day;
            names[static_cast<std::size_t>(day)].push_back(word);
        }
    }
    EXPECT_EQ(labels, 7);
    const std::string year_month = std::to_string(c.year) + "年";
    if (c.title != nullptr) {
        EXPECT_EQ(title, c.title);
    } else {
        EXPECT_EQ(title.compare(0, year_month.size(), year_month), 0) << title;
        const std::string month = std::to_string(c.month) + "月";
        EXPECT_EQ(title.compare(title.size() - month.size(), month.size(), month), 0) << title;
    }
    const double grid_middle = (grid.down.front() + grid.down.back()) / 2;
    EXPECT_NEAR((title_left + title_right) / 2 * dots_per_point, grid_middle, 1.5 * dots_per_mm) << title;
    for (int day = 1; day <= layout.day_count; ++day) {
        EXPECT_EQ(seen[static_cast<std::size_t>(day)], 1) << "day " << day;
        const auto holiday = holidays.find(day_key(c.year, c.month, day));
        std::vector<placed_word>& pieces = names[static_cast<std::size_t>(day)];
        std::sort(pieces.begin(), pieces.end(),
                  [](const placed_word& a, const placed_word& b) { return a.top < b.top; });
        std::string name;
        for (const placed_word& piece : pieces) {
            name += piece.text;
        }
        EXPECT_EQ(name, holiday != holidays.end() ? holiday->second : "") << "day " << day;
        EXPECT_LE(pieces.size(), 2U) << "day " << day;
    }
}

INSTANTIATE_TEST_SUITE_P(Months, PrintedPage, ::testing::ValuesIn(page_cases()),
                         [](const ::testing::TestParamInfo<page_case>& info) {
                             std::string paper = info.param.paper;
                             for (char& ch : paper) {
                                 ch = ch == ' ' ? '_' : ch;
                             }
                             return std::to_string(info.param.year) + "_" + std::to_string(info.param.month) +
                                    "_" + paper;
                         });

// Every paper that libpaper's own paperconf lists is the page's paper,
// upright, in the size libpaper gives it: from the table here, or from the
// system's paperspecs file where there is one, as libpaper 2 reads it.
TEST(PaperSizes, AreThoseLibpaperGives) {
    SKIP_IF_MISSING(missing(need::desktop));
    const std::string folder = make_temp_folder();
    const process_result listed = run_in(folder, {"paperconf", "-a", "-n", "-s"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // NAME WIDTH HEIGHT, in points; a name may have blanks in it and come
    // twice, each time with a size of its own.
    std::map<std::string, std::vector<std::pair<double, double>>> papers;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t height = line.rfind(' ');
        const std::size_t width = line.rfind(' ', height - 1);
        ASSERT_TRUE(width != std::string::npos && height != std::string::npos) << line;
        papers[line.substr(0, width)].emplace_back(std::strtod(line.c_str() + width, nullptr),
                                                   std::strtod(line.c_str() + height, nullptr));
    }
    ASSERT_GT(papers.size(), 40U) << listed.out;
    std::filesystem::create_directories(folder + "/config");
    for (const auto& [name, sizes] : papers) {
        process_request request = tool_request(*tool_runners()[0], {"2003", "4"}, folder, tool_kind::page);
        request.set_env.insert(
            request.set_env.end(),
            {"PAPERSIZE=" + name, "XDG_CONFIG_HOME=" + folder + "/config", "HOME=" + folder});
        const process_result result = run_process(request);
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        // Known, and said to be too small where it is.
        EXPECT_TRUE(result.err.empty() ||
                    result.err.find(" is too small for rows of 5 mm") != std::string::npos)
            << name << ": " << result.err;
        const std::string pdf = read_file(folder + "/" RURURID_PAGE_FILE);
        const std::size_t box = pdf.find("/MediaBox [0 0 ");
        ASSERT_NE(box, std::string::npos) << name;
        char* end = nullptr;
        const double width = std::strtod(pdf.c_str() + box + 15, &end);
        const double height = std::strtod(end, nullptr);
        bool same = false;
        for (const auto& [listed_width, listed_height] : sizes) {
            same = same || (std::abs(width - std::min(listed_width, listed_height)) < 0.5 &&
                            std::abs(height - std::max(listed_width, listed_height)) < 0.5);
        }
        EXPECT_TRUE(same) << name << ": " << width << " x " << height;
    }
    remove_tree(folder);
}

// Poppler, MuPDF and Ghostscript, none with a font of the machine's, draw
// the rules in the same places, ink in every label's cell and the title,
// and the same colours.
TEST(PageRenderers, DrawTheSamePageWithoutAnyFontOfTheMachine) {
    SKIP_IF_MISSING(missing(need::desktop));
    const std::string folder = make_temp_folder();
    const std::string pdf = folder + "/" RURURID_PAGE_FILE;
    write_file(pdf, page_bytes(2003, 4, "A4"));
    const std::string dpi = std::to_string(dots_per_inch);
    // The crop box in each: what a viewer shows.
    const std::vector<std::vector<std::string>> renderers = {
        {"pdftoppm", "-r", dpi, "-cropbox", "-singlefile", pdf, folder + "/poppler"},
        {"mutool", "draw", "-q", "-c", "rgb", "-r", dpi, "-o", folder + "/mupdf.ppm", pdf},
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dNOPLATFONTS", "-dUseCropBox", "-r" + dpi,
         "-sDEVICE=ppmraw", "-sOutputFile=" + folder + "/ghostscript.ppm", pdf},
    };
    std::vector<page_image> images;
    for (const auto& renderer : renderers) {
        const process_result result = run_in(folder, renderer);
        EXPECT_EQ(result.status, 0) << renderer[0] << ": " << result.err;
    }
    for (const char* name : {"poppler", "mupdf", "ghostscript"}) {
        images.push_back(read_image(read_file(folder + "/" + name + ".ppm")));
        ASSERT_GT(images.back().width, 0) << name;
    }
    const found_grid reference = grid_of(images[0]);
    ASSERT_EQ(reference.down.size(), 8U);
    ASSERT_EQ(reference.across.size(), 2U + rows_a_week * 5);
    const char* names[] = {"poppler", "MuPDF", "Ghostscript"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(images[i].width, images[0].width, 1);
        EXPECT_NEAR(images[i].height, images[0].height, 1);
        const found_grid grid = grid_of(images[i]);
        ASSERT_EQ(grid.down.size(), reference.down.size());
        ASSERT_EQ(grid.across.size(), reference.across.size());
        for (std::size_t j = 0; j < grid.down.size(); ++j) {
            EXPECT_NEAR(grid.down[j], reference.down[j], 2.5) << "line down " << j;
        }
        for (std::size_t j = 0; j < grid.across.size(); ++j) {
            EXPECT_NEAR(grid.across[j], reference.across[j], 2.5) << "line across " << j;
        }
        // The weekdays' cells hold ink, 日 in red and 土 in blue; the title
        // above the grid is ink in its middle.
        const int inset = 6;
        for (int column = 0; column < 7; ++column) {
            const int box[4] = {
                static_cast<int>(grid.down[column]) + inset, static_cast<int>(grid.across[0]) + inset,
                static_cast<int>(grid.down[column + 1]) - inset, static_cast<int>(grid.across[1]) - inset};
            EXPECT_GT(ink_in(images[i], box[0], box[1], box[2], box[3]), 40) << "weekday " << column;
            EXPECT_EQ(colour_in(images[i], box[0], box[1], box[2], box[3]), column == 0 ? ink_colour::red
                                                                            : column == 6
                                                                                ? ink_colour::blue
                                                                                : ink_colour::neutral)
                << "weekday " << column;
        }
        EXPECT_GT(ink_in(images[i], static_cast<int>(grid.down[2]),
                         static_cast<int>(grid.across[0] - 11 * dots_per_mm), static_cast<int>(grid.down[5]),
                         static_cast<int>(grid.across[0]) - inset),
                  400)
            << "the title";
        // 29 April 2003, みどりの日: its number and its name in red.
        const int cell = 2 + 28;
        const std::size_t band = 1 + rows_a_week * (cell / 7);
        EXPECT_EQ(colour_in(images[i], static_cast<int>(grid.down[cell % 7]) + inset,
                            static_cast<int>(grid.across[band]) + inset,
                            static_cast<int>(grid.down[cell % 7 + 1]) - inset,
                            static_cast<int>(grid.across[band + 1]) - inset),
                  ink_colour::red);
    }
    remove_tree(folder);
}

// A CUPS of the test's own, whose queue is a generic PostScript printer
// writing to a file, as a print server hands a job to a printer.
class PrivateCups {
public:
    explicit PrivateCups(const std::string& folder) : folder_(folder) {
        for (const char* sub : {"/etc", "/cache", "/state", "/spool", "/tmp", "/log"}) {
            std::filesystem::create_directories(folder + sub);
        }
        // The filters run as CUPS's own user when the server is root's.
        for (const char* sub : {"", "/cache", "/state", "/spool", "/tmp", "/log"}) {
            (void)chmod((folder + sub).c_str(), std::string(sub) == "/tmp" ? 01777 : 0777);
        }
        write_file(folder + "/etc/cupsd.conf",
                   "Listen " + socket() +
                       "\nBrowsing No\nWebInterface No\nLogLevel info\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        write_file(folder + "/etc/cups-files.conf",
                   "FileDevice Yes\nServerRoot " + folder + "/etc\nCacheDir " + folder + "/cache\nStateDir " +
                       folder + "/state\nRequestRoot " + folder + "/spool\nTempDir " + folder +
                       "/tmp\nErrorLog " + folder + "/log/error_log\nAccessLog " + folder +
                       "/log/access_log\nPageLog " + folder + "/log/page_log\nPrintcap " + folder +
                       "/printcap\nServerBin /usr/lib/cups\n"
                       "DataDir /usr/share/cups\n");
        process_request server;
        server.program = "cupsd";
        server.arguments = {
            "cupsd", "-f", "-c", folder + "/etc/cupsd.conf", "-s", folder + "/etc/cups-files.conf"};
        server.set_env = {"PATH=/usr/sbin:/sbin:" + tools_path()};
        pid_ = start_background(server, folder + "/log/cupsd.out");
        for (int i = 0; i < 200 && !file_exists(socket()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~PrivateCups() { stop_background(pid_); }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    std::string socket() const { return folder_ + "/cups.sock"; }

    // Adds queue, of paper, writing what it prints to out.
    int add_queue(const std::string& queue, const std::string& page_size, const std::string& out) const {
        return run({"lpadmin", "-h", socket(), "-p", queue, "-E", "-v", "file://" + out, "-m",
                    "drv:///sample.drv/generic.ppd", "-o", "PageSize=" + page_size})
            .status;
    }

    // Prints file on queue as `lp` does, and waits until the job is done.
    bool print(const std::string& queue, const std::string& file) const {
        return run({"lp", "-h", socket(), "-d", queue, file}).status == 0 && done(queue);
    }

    // Waits until queue has printed every job it was given.
    bool done(const std::string& queue) const {
        for (int i = 0; i < 600; ++i) {
            if (run({"lpstat", "-h", socket(), "-o", queue}).out.empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int make_default(const std::string& queue) const {
        return run({"lpadmin", "-h", socket(), "-d", queue}).status;
    }

    std::string log() const { return read_file(folder_ + "/log/error_log"); }

private:
    process_result run(const std::vector<std::string>& arguments) const {
        process_request request;
        request.program = arguments[0];
        request.arguments = arguments;
        request.set_env = {"PATH=/usr/sbin:/sbin:" + tools_path()};
        return run_process(request);
    }

    std::string folder_;
    int pid_ = -1;
};

// `lp nolt.pdf` to a printer of the page's paper prints the grid where the
// page has it, at its true size: the crop box that keeps a viewer's
// "shrink to the printable area" at 1:1 neither moves nor scales it.
TEST(PagePrintedThroughCups, KeepsItsTrueSizeAndPlace) {
    SKIP_IF_MISSING(missing(need::desktop));
    const std::string folder = make_temp_folder();
    (void)chmod(folder.c_str(), 0755);
    PrivateCups cups(folder + "/cups");
    for (const char* paper : {"A4", "Letter"}) {
        SCOPED_TRACE(paper);
        const std::string queue = std::string("rururid-") + paper;
        const std::string out = std::string(folder).append("/").append(queue);
        const std::string pdf = out + ".pdf";
        ASSERT_EQ(cups.add_queue(queue, paper, out), 0) << cups.log();
        write_file(pdf, page_bytes(2003, 8, paper));
        (void)chmod(pdf.c_str(), 0644);
        ASSERT_TRUE(cups.print(queue, pdf)) << cups.log();

        const page_image printed = [&] {
            const process_result rendered = run_in(
                folder, {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r" + std::to_string(dots_per_inch),
                         "-sDEVICE=pgmraw", "-sOutputFile=" + folder + "/printed.pgm", out});
            EXPECT_EQ(rendered.status, 0) << rendered.err;
            return read_image(read_file(folder + "/printed.pgm"));
        }();
        const page_image page = render_paper(folder, pdf);
        ASSERT_GT(printed.width, 0) << cups.log();
        EXPECT_NEAR(printed.width, page.width, 2);
        EXPECT_NEAR(printed.height, page.height, 2);
        const found_grid on_paper = grid_of(printed);
        const found_grid on_page = grid_of(page);
        ASSERT_EQ(on_paper.down.size(), on_page.down.size());
        ASSERT_EQ(on_paper.across.size(), on_page.across.size());
        // Within a third of a millimetre, everywhere on the page.
        for (std::size_t j = 0; j < on_page.down.size(); ++j) {
            EXPECT_NEAR(on_paper.down[j], on_page.down[j], dots_per_mm / 3) << "line down " << j;
        }
        for (std::size_t j = 0; j < on_page.across.size(); ++j) {
            EXPECT_NEAR(on_paper.across[j], on_page.across[j], dots_per_mm / 3) << "line across " << j;
        }
    }
    remove_tree(folder);
}

// The README's printing command, run as written in a folder of a user's
// that is the Quick start's (its build/ this build): the page on the
// default queue's paper, a page of the month on paper.
TEST(PagePrintedThroughCups, TheReadmesCommandPrintsTheMonth) {
    SKIP_IF_MISSING(missing(need::desktop));
    const std::string readme = read_file(SOURCE_DIR "/README.md");
    const std::size_t section = readme.find("\n## Printing\n");
    const std::size_t begin = readme.find("```sh\n", section) + 6;
    const std::string command = readme.substr(begin, readme.find("```", begin) - begin);
    ASSERT_NE(command.find("rururid-print"), std::string::npos) << command;

    const std::string folder = make_temp_folder();
    (void)chmod(folder.c_str(), 0755);
    PrivateCups cups(folder + "/cups");
    const std::string out = folder + "/printed";
    ASSERT_EQ(cups.add_queue("rururid-a4", "A4", out), 0) << cups.log();
    ASSERT_EQ(cups.make_default("rururid-a4"), 0) << cups.log();
    std::filesystem::create_directories(folder + "/home");
    (void)chmod((folder + "/home").c_str(), 0755);
    process_request request = tool_request(*tool_runners()[0], {}, folder + "/home", tool_kind::page);
    const std::string tools = request.program.substr(0, request.program.rfind('/'));
    std::filesystem::create_directory_symlink(tools, folder + "/home/build");
    request.program = "sh";
    request.arguments = {"sh", "-e", "-c", command};
    request.set_env.push_back("PATH=" + tools + ":" + request.set_env[0].substr(5));
    request.set_env.push_back("CUPS_SERVER=" + cups.socket());
    request.set_env.push_back("PAPERSIZE=a4");
    const process_result result = run_process(request);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_TRUE(cups.done("rururid-a4")) << cups.log();

    const process_result rendered =
        run_in(folder, {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r" + std::to_string(dots_per_inch),
                        "-sDEVICE=pgmraw", "-sOutputFile=" + folder + "/printed.pgm", out});
    ASSERT_EQ(rendered.status, 0) << rendered.err << cups.log();
    const page_image printed = read_image(read_file(folder + "/printed.pgm"));
    ASSERT_GT(printed.width, 0);
    const found_grid grid = grid_of(printed);
    EXPECT_EQ(grid.down.size(), 8U);
    EXPECT_EQ(grid.across.size(), 2U + rows_a_week * 5);
    remove_tree(folder);
}

// The paper as the system is set: PAPERSIZE, the user's papersize file,
// the file PAPERCONF names, the locale; a name of the user's paperspecs;
// A4 for a name that is no paper, said on standard error; no wait for a
// FIFO in a papersize file's place.
struct paper_case {
    const char* name;
    std::vector<std::string> env;
    const char* user_file;   // the user's papersize file, nullptr for none
    const char* named_file;  // the file PAPERCONF names, nullptr for none
    const char* specs;       // the user's paperspecs file, nullptr for none
    const char* paper;       // the page's paper, of the table or "Mine" of the user's paperspecs
    const char* said;        // on standard error, FOLDER for the test's folder
};

class PageOnPaper : public ::testing::TestWithParam<paper_case> {};

void PrintTo(const paper_case& c, std::ostream* out) {
    *out << c.name;
}

// A locale whose paper is Letter, compiled for the test: the machine may
// have none but C.
std::string letter_locales() {
    static const std::string folder = [] {
        std::string path = std::string(BUILD_DIR) + "/letter-locale";
        if (!file_exists(path + "/en_US.UTF-8")) {
            // Made aside and moved into place whole: the test processes
            // that run at once each make one, and the first in stays. One
            // that could not be made (no locales' sources yet) is not kept.
            std::string made = path + "-XXXXXX";
            if (mkdtemp(made.data()) != nullptr) {
                const int status =
                    run_command({"localedef", "-i", "en_US", "-f", "UTF-8", made + "/en_US.UTF-8"});
                if (status != 0 || rename(made.c_str(), path.c_str()) != 0) {
                    remove_tree(made);
                }
            }
        }
        return path;
    }();
    return folder;
}

// A papersize file's comments and blanks, however long, before its name.
std::string long_comment() {
    return "# " + std::string(300, '=') + "\n\n" + std::string(5000, ' ') + "\n#" + std::string(9000, 'x') +
           "\n" + std::string(5000, '\t') + "  letter  \n";
}

TEST_P(PageOnPaper, IsTheOneTheSystemIsSetFor) {
    const paper_case& c = GetParam();
    if (std::string(c.name).rfind("LocalesPaper", 0) == 0) {
        SKIP_IF_MISSING(file_exists("/usr/share/i18n/locales/en_US")
                            ? ""
                            : "needs the locales' sources (package locales)");
    }
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/config");
    process_request request = tool_request(*tool_runners()[0], {"2003", "4"}, folder, tool_kind::page);
    // Nothing of the machine's: no papersize file but the test's, the
    // locale's paper A4.
    request.set_env.insert(request.set_env.end(),
                           {"XDG_CONFIG_HOME=" + folder + "/config", "HOME=" + folder, "LC_ALL=C.UTF-8",
                            "PAPERCONF=" + folder + "/papersize", "LOCPATH=" + letter_locales()});
    request.unset_env = {"PAPERSIZE", "LC_PAPER", "LANG"};
    if (c.user_file != nullptr) {
        write_file(folder + "/config/papersize",
                   std::string(c.user_file) == "LONG" ? long_comment() : c.user_file);
    }
    if (c.specs != nullptr) {
        write_file(folder + "/config/paperspecs", c.specs);
    }
    if (c.named_file != nullptr) {
        if (std::string(c.named_file) == "FIFO") {
            ASSERT_EQ(mkfifo((folder + "/papersize").c_str(), 0644), 0);
        } else {
            write_file(folder + "/papersize", c.named_file);
        }
    }
    for (const std::string& setting : c.env) {
        request.set_env.push_back(setting);
    }
    request.timeout_seconds = 20;
    const process_result result = run_process(request);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    std::string said = c.said;
    if (const std::size_t at = said.find("FOLDER"); at != std::string::npos) {
        said.replace(at, 6, folder);
    }
    EXPECT_EQ(result.err, said.empty() ? "" : "rururid-print: " + said + "\n");
    const paper_size size =
        std::string(c.paper) == "Mine" ? paper_size{566929, 793701} : paper_called(c.paper);
    EXPECT_EQ(read_file(folder + "/" RURURID_PAGE_FILE), page_bytes(2003, 4, size));
    remove_tree(folder);
}

const std::vector<paper_case>& paper_cases() {
    static const std::vector<paper_case> cases = {
        {"PapersizeLetter", {"PAPERSIZE=letter"}, "a4", "a4", nullptr, "Letter", ""},
        {"PapersizeA4OverLetterFiles", {"PAPERSIZE=A4"}, "letter", "letter", nullptr, "A4", ""},
        {"PapersizeB5", {"PAPERSIZE=b5"}, "letter", nullptr, nullptr, "B5", ""},
        {"PapersizeA5", {"PAPERSIZE=a5"}, nullptr, nullptr, nullptr, "A5", ""},
        {"PapersizeLegal", {"PAPERSIZE=legal"}, nullptr, nullptr, nullptr, "Legal", ""},
        {"PapersizeJisB5", {"PAPERSIZE=JIS B5"}, nullptr, nullptr, nullptr, "JIS B5", ""},
        {"PapersizeLandscapeIsUpright", {"PAPERSIZE=ledger"}, nullptr, nullptr, nullptr, "Tabloid", ""},
        {"UsersOwnPaper",
         {"PAPERSIZE=mine"},
         nullptr,
         nullptr,
         "# not a paper\nMine, 200, 280, mm\n",
         "Mine",
         ""},
        {"UsersPaperBeforeTheTable", {"PAPERSIZE=b5"}, nullptr, nullptr, "B5,182,257,mm\n", "JIS B5", ""},
        {"UnknownPaperIsA4AndSaid",
         {"PAPERSIZE=a44"},
         "letter",
         nullptr,
         nullptr,
         "A4",
         "unknown paper \"a44\" (from PAPERSIZE): the page is laid out on A4"},
        {"UnknownPaperIsShownSafely",
         {"PAPERSIZE=\x1b[2Jb5x"},
         nullptr,
         nullptr,
         nullptr,
         "A4",
         "unknown paper \"\\x1b[2Jb5x\" (from PAPERSIZE): the page is laid out on A4"},
        {"PaperTooSmallIsSaid",
         {"PAPERSIZE=a7"},
         nullptr,
         nullptr,
         nullptr,
         "A7",
         "the paper A7 (74 x 105 mm) is too small for rows of 5 mm to write in: the page is drawn on it at "
         "61 %"},
        {"PapersizeIsTakenWhole",
         {"PAPERSIZE=#b5"},
         "letter",
         nullptr,
         nullptr,
         "A4",
         "unknown paper \"#b5\" (from PAPERSIZE): the page is laid out on A4"},
        {"UsersPaperWithoutASize",
         {"PAPERSIZE=mine"},
         nullptr,
         nullptr,
         "Mine,200,280,cm\n",
         "A4",
         "the paper \"Mine\" of FOLDER/config/paperspecs, line 1, has no size a page can have: the page is "
         "laid "
         "out on A4"},
        {"UsersFileWithAByteOrderMark", {}, "\xEF\xBB\xBFletter\n", "a4", nullptr, "Letter", ""},
        {"EmptyPapersizeIsNoSetting", {"PAPERSIZE="}, "letter", nullptr, nullptr, "Letter", ""},
        {"UsersFile", {}, "# mine\nLetter\n", "a4", nullptr, "Letter", ""},
        {"UsersFileAfterLongComments", {}, "LONG", "a4", nullptr, "Letter", ""},
        {"SystemsFile", {}, nullptr, "letter\n", nullptr, "Letter", ""},
        {"SystemsFileOfAnUnknownPaper",
         {},
         nullptr,
         "  b5x\n",
         nullptr,
         "A4",
         "unknown paper \"b5x\" (from FOLDER/papersize): the page is laid out on A4"},
        {"FileOfCommentsIsNoSetting", {}, "# nothing\n", "# nothing\n", nullptr, "A4", ""},
        {"FifoIsNoSetting", {}, nullptr, "FIFO", nullptr, "A4", ""},
        {"LocalesPaper", {"LC_ALL=en_US.UTF-8"}, nullptr, nullptr, nullptr, "Letter", ""},
        {"LocalesPaperOfLcPaper",
         {"LC_ALL=", "LC_PAPER=en_US.UTF-8"},
         nullptr,
         nullptr,
         nullptr,
         "Letter",
         ""},
        {"CLocaleIsA4", {}, nullptr, nullptr, nullptr, "A4", ""},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Settings, PageOnPaper, ::testing::ValuesIn(paper_cases()),
                         [](const ::testing::TestParamInfo<paper_case>& info) {
                             return std::string(info.param.name);
                         });

// /etc/papersize and /etc/paperspecs themselves, in a mount namespace of the run's own where an
// overlay over /etc holds the test's (needs root). The overlay lies on a
// copy of the whole tree bound below /dev/shm, whose mounts are made
// private first, and the run is rooted there: no mount of the test reaches
// the machine's, even in a chroot, where / is no mount point to make private.
constexpr char overlay_then_run[] =
    "set -e\n"
    "mount --make-private /dev/shm\n"
    "mount --rbind / \"$1\"\n"
    "mount --make-rprivate \"$1\"\n"
    "mount -t overlay overlay -o lowerdir=/etc,upperdir=\"$2\",workdir=\"$3\" \"$1/etc\"\n"
    "root=$1 run=$4; shift 4\n"
    "exec chroot \"$root\" /bin/sh -c 'cd \"$0\" && exec \"$@\"' \"$run\" \"$@\"";

TEST(PageOnPaperOfTheSystem, ReadsEtcPapersizeAndPaperspecs) {
    SKIP_IF_MISSING(missing(need::root));
    const std::string folder = make_temp_folder();
    for (const char* sub : {"/upper", "/work", "/run", "/config"}) {
        std::filesystem::create_directories(folder + sub);
    }
    char root[] = "/dev/shm/rururid-root.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr) << std::strerror(errno);
    write_file(folder + "/upper/papersize", "# as paperconfig writes it\nours\n");
    write_file(folder + "/upper/paperspecs", "A4,210,297,mm\nOurs,200,280,mm\n");
    process_request tool = tool_request(*tool_runners()[0], {"2003", "4"}, folder + "/run", tool_kind::page);
    process_request request = tool;
    request.program = "/usr/bin/unshare";
    request.arguments = {"unshare",
                         "--mount",
                         "--propagation",
                         "unchanged",
                         "/bin/sh",
                         "-c",
                         overlay_then_run,
                         "sh",
                         root,
                         folder + "/upper",
                         folder + "/work",
                         folder + "/run",
                         tool.program,
                         "2003",
                         "4"};
    request.set_env.insert(request.set_env.end(),
                           {"XDG_CONFIG_HOME=" + folder + "/config", "HOME=" + folder, "LC_ALL=C.UTF-8"});
    request.unset_env = {"PAPERSIZE", "PAPERCONF", "LC_PAPER", "LANG"};
    const process_result result = run_process(request);
    EXPECT_EQ(rmdir(root), 0) << std::strerror(errno);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_PAGE_FILE), page_bytes(2003, 4, paper_size{566929, 793701}));
    remove_tree(folder);
}

#ifdef RURURID_WINDOWS_EXE
// rururid-print.exe under Wine writes the bytes that Linux writes for the
// paper of the user's locale, and hands the page to cmd's start, which
// opens it with the application registered for .pdf. Each locale in a
// prefix of its own (sharing the test prefix's files): processes of
// another locale in one prefix change the locale that its registry keeps.
TEST(WinePage, IsLinuxsPageOnTheLocalesPaperOpenedByStart) {
    for (const auto& [locale, kind] : {std::pair{"ja_JP.UTF-8", "A4"}, std::pair{"en_US.UTF-8", "Letter"}}) {
        SCOPED_TRACE(locale);
        const std::string folder = make_temp_folder();
        const std::string prefix = folder + "/prefix";
        ASSERT_EQ(run_command({"cp", "-al", WINE_PREFIX, prefix}), 0);
        for (const auto& entry : std::filesystem::directory_iterator(WINE_PREFIX)) {
            // The registry files are Wine's to rewrite: copies of their own.
            if (entry.path().extension() == ".reg") {
                const std::string own = prefix + "/" + entry.path().filename().string();
                std::filesystem::remove(own);
                std::filesystem::copy_file(entry.path(), own);
            }
        }
        std::filesystem::create_directories(folder + "/run");
        process_request request =
            wine_request(prefix, {RURURID_PRINT_WINDOWS_EXE, "2003", "4"}, folder + "/run");
        request.set_env.push_back(std::string("LANG=") + locale);
        request.set_env.push_back(std::string("LC_ALL=") + locale);
        const process_result result = run_process(request);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.out, "");
        const std::string page = page_bytes(2003, 4, kind);
        EXPECT_EQ(read_file(folder + "/run/" RURURID_PAGE_FILE), page);
        // start returns before the application has done its work.
        std::string record = windows_path(folder + "/run/" RURURID_PAGE_FILE);
        record.append("\n").append(windows_path(folder + "/run")).append("\n").append(page);
        EXPECT_EQ(wait_for_file(folder + "/run/" RURURID_PAGE_FILE ".record", 30), record);
        EXPECT_FALSE(file_exists(folder + "/run/" RURURID_CALENDAR_FILE));
        // The prefix's server ends with it.
        request.program = WINESERVER;
        request.arguments = {"wineserver", "-k"};
        (void)run_process(request);
        remove_tree(folder);
    }
}
#endif

}  // namespace
