// The month printed from LibreOffice Calc as the README's printing recipe
// prints it: the recipe's values are read from the README itself, and
// doc/render-print.sh follows its steps in Calc (doc/print-recipe.py) and
// exports the PDF as File > Export as PDF does; the page is then rendered
// as a printer would put it on paper and its grid lines measured. Every
// week, the last one too, must keep its three rows to write in, and the
// month must stay on one page: Calc drops the rows that do not fit without
// a word (a page of nothing but empty cells is not printed), and exports
// only the selection where one is left, so counting pages alone would not
// tell. The recipe's text is checked for what went wrong before: the range
// typed where it selects, no selection of everything, Don't Save, and
// Calc's Japanese names as its Japanese interface shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "holiday_reference.hpp"
#include "page_image.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "sheet.hpp"

namespace {

constexpr double cm_per_point = 2.54 / 72;
constexpr int dots_per_inch = 200;
constexpr double cm_per_dot = 2.54 / dots_per_inch;
constexpr double margin_cm = 2.0;

// The recipe's values as the README gives them.
struct recipe_values {
    std::string four_weeks;  // the ranges typed into the Name Box
    std::string five_weeks;
    std::string six_weeks;
    std::string width_cm;   // of a column
    std::string height_cm;  // of a row
    std::string six_weeks_on_letter_height_cm;
};

// The README's "From the spreadsheet" part, its blanks and line ends made
// single spaces.
std::string recipe_text() {
    const std::string readme = read_file(SOURCE_DIR "/README.md");
    const std::size_t begin = readme.find("### From the spreadsheet");
    const std::size_t end = readme.find("\n#", begin + 1);
    std::string text;
    for (const char c : readme.substr(begin, end - begin)) {
        if (c == ' ' || c == '\n') {
            if (text.empty() || text.back() != ' ') {
                text += ' ';
            }
        } else {
            text += c;
        }
    }
    return text;
}

// The first group of pattern in text, "" when it is not there.
std::string found(const std::string& text, const char* pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

const recipe_values& recipe() {
    static const recipe_values values = [] {
        const std::string text = recipe_text();
        recipe_values v;
        v.five_weeks = found(text, R"(Type `(A1:G[0-9]+)` into the \*\*Name Box\*\*)");
        v.six_weeks = found(text, R"(`(A1:G[0-9]+)` for a six-week month)");
        v.four_weeks = found(text, R"(`(A1:G[0-9]+)` for a February of four weeks)");
        v.width_cm = found(text, R"(Width\*\* \([^)]*\): `([0-9.]+) cm`)");
        v.height_cm = found(text, R"(Height\*\* \([^)]*\): `([0-9.]+) cm`)");
        v.six_weeks_on_letter_height_cm = found(
            text, R"(Height\*\* \([^)]*\): `[0-9.]+ cm`, or `([0-9.]+) cm` for a six-week month on Letter)");
        return v;
    }();
    return values;
}

enum class weeks : unsigned char { four, five, six };

struct print_case {
    const char* name;
    const char* year;
    const char* month;
    const char* paper;
    const char* page_size;  // as pdfinfo reports it
    const char* last_day;
    weeks shape;
};

const print_case print_cases[] = {
    {"FourWeeksOnLetter", "2015", "2", "letter", "612 x 792 pts (letter)", "28", weeks::four},
    {"FiveWeeksOnA4", "2003", "4", "a4", "595.304 x 841.89 pts (A4)", "30", weeks::five},
    {"SixWeeksOnA4", "2003", "8", "a4", "595.304 x 841.89 pts (A4)", "31", weeks::six},
    {"FiveWeeksOnLetter", "2003", "4", "letter", "612 x 792 pts (letter)", "30", weeks::five},
    {"SixWeeksOnLetter", "2003", "8", "letter", "612 x 792 pts (letter)", "31", weeks::six},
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
    request.set_env = {"HOME=" + folder, "LANG=C.UTF-8", "TMPDIR=" + folder, "PYTHON=" PYTHON_WITH_UNO};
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
    const recipe_values& values = recipe();
    const std::string range = c.shape == weeks::four   ? values.four_weeks
                              : c.shape == weeks::five ? values.five_weeks
                                                       : values.six_weeks;
    const std::string height = c.shape == weeks::six && std::string(c.paper) == "letter"
                                   ? values.six_weeks_on_letter_height_cm
                                   : values.height_cm;
    ASSERT_FALSE(range.empty() || values.width_cm.empty() || height.empty()) << "the README gives no value";
    const int rows = std::stoi(range.substr(4));
    const double row_cm = std::stod(height);
    const double column_cm = std::stod(values.width_cm);
    const process_result rendered =
        run_in(folder, {"sh", std::string(DOC_DIR) + "/render-print.sh", RURURID_EXE, c.year, c.month,
                        c.paper, "print.pdf", range, values.width_cm, height});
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
    ASSERT_EQ(across.size(), static_cast<std::size_t>(rows + 1));
    for (int i = 0; i <= rows; ++i) {
        EXPECT_NEAR(across[i], margin_cm + i * row_cm, 0.05) << "line " << i;
    }
    const std::vector<double> down = ruled_lines_cm(page, false, rows * row_cm);
    ASSERT_EQ(down.size(), 8U);
    for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(down[j], margin_cm + j * column_cm, 0.05) << "line " << j;
    }

    // The last day's number stands in its week's first row, the rows to
    // write in under it.
    const process_result words = run_in(folder, {"pdftotext", "-bbox", "print.pdf", "-"});
    ASSERT_EQ(words.status, 0) << words.err;
    const double last_day = last_word_middle(words.out, c.last_day);
    EXPECT_GT(last_day, across[rows - rows_a_week]);
    EXPECT_LT(last_day, across[rows - rows_to_write]);
}

INSTANTIATE_TEST_SUITE_P(Months, PrintedMonth, ::testing::ValuesIn(print_cases),
                         [](const ::testing::TestParamInfo<print_case>& info) {
                             return std::string(info.param.name);
                         });

// What went wrong with the recipe before: Ctrl+A left everything selected,
// so that File > Export as PDF (which exports the selection) ended at the
// last week's numbers; a range typed with $ signs into a dialog; the last
// row worked out by hand; closing asked to save the CSV file; lengths in
// inches. The recipe now types the range where it selects it, gives it for
// every shape of month, and says what to choose.
TEST(PrintRecipe, SelectsTheWholeRangeByNameAndSaysWhatToChoose) {
    const std::string text = recipe_text();
    EXPECT_EQ(text.find("Ctrl+A"), std::string::npos);
    EXPECT_EQ(text.find('$'), std::string::npos);
    EXPECT_NE(text.find("**Format > Print Ranges > Define**"), std::string::npos);
    EXPECT_NE(text.find("**Don't Save**"), std::string::npos);
    EXPECT_NE(text.find("inches"), std::string::npos);
    // Each range ends the rows to write in under the row of its month's last week,
    // as the sheet has it.
    const struct {
        const std::string* range;
        int year;
        int month;
    } shapes[] = {
        {&recipe().four_weeks, 2015, 2}, {&recipe().five_weeks, 2003, 4}, {&recipe().six_weeks, 2003, 8}};
    for (const auto& shape : shapes) {
        std::istringstream lines(reference_sheet(shape.year, shape.month));
        int row = 0;
        int last_week = 0;
        for (std::string line; std::getline(lines, line);) {
            ++row;
            if (row > 3 && line.find_first_of("0123456789") != std::string::npos) {
                last_week = row;
            }
        }
        EXPECT_EQ(*shape.range, "A1:G" + std::to_string(last_week + rows_to_write))
            << shape.year << "-" << shape.month;
    }
}

// Calc's own labels, in English and as its Japanese interface has them:
// the commands of its menus (the registry's Label, ContextLabel and
// PopupLabel of each command) and the texts of its dialogs (the message
// catalogues), their mnemonics and trailing dots left out.
struct calc_labels {
    std::multimap<std::string, std::string> english_to_japanese;
};

std::string without_mnemonics(const std::string& label) {
    // "(~O)" and "(_N)" after a Japanese label, "~" and "_" inside English
    // ones; the typographic apostrophe as the README types it.
    std::string plain;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '(' && i + 3 < label.size() && (label[i + 1] == '~' || label[i + 1] == '_') &&
            label[i + 3] == ')') {
            i += 3;
        } else if (label.compare(i, 3, "\xE2\x80\x99") == 0) {
            plain += '\'';
            i += 2;
        } else if (label[i] != '~' && label[i] != '_') {
            plain += label[i];
        }
    }
    for (const char* tail : {"...", "\xE2\x80\xA6", ":"}) {
        const std::size_t length = std::strlen(tail);
        if (plain.size() >= length && plain.compare(plain.size() - length, length, tail) == 0) {
            plain.resize(plain.size() - length);
        }
    }
    return plain;
}

std::string xml_text(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            plain += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        const std::string entity = text.substr(i + 1, end - i - 1);
        unsigned long code = 0;
        if (entity[0] == '#') {
            code = entity[1] == 'x' ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                    : std::strtoul(entity.c_str() + 1, nullptr, 10);
        } else {
            const char named = entity == "amp"    ? '&'
                               : entity == "lt"   ? '<'
                               : entity == "gt"   ? '>'
                               : entity == "quot" ? '"'
                                                  : '\'';
            code = static_cast<unsigned char>(named);
        }
        const char32_t character[] = {static_cast<char32_t>(code), 0};
        plain += utf8(character);
        i = end;
    }
    return plain;
}

// Each command's labels in language, from a registry file, by the
// commands' table (GenericCommands, CalcCommands...), the command and the
// kind of label.
std::map<std::string, std::string> command_labels(const std::string& path, const std::string& language) {
    std::map<std::string, std::string> labels;
    const std::string xcd = read_file(path);
    const std::string value = "<value xml:lang=\"" + language + "\">";
    const auto name_at = [&xcd](std::size_t at) {
        const std::size_t begin = xcd.find("oor:name=\"", at) + 10;
        return xcd.substr(begin, xcd.find('"', begin) - begin);
    };
    std::size_t table_at = 0;
    std::string table;
    for (std::size_t at = xcd.find("<node oor:name=\".uno:"); at != std::string::npos;
         at = xcd.find("<node oor:name=\".uno:", at + 1)) {
        for (std::size_t next = xcd.find("<oor:component-data ", table_at);
             next != std::string::npos && next < at; next = xcd.find("<oor:component-data ", next + 1)) {
            table = name_at(next);
            table_at = next + 1;
        }
        const std::string command = name_at(at);
        const std::size_t end = std::min(xcd.find("<node ", at + 1), xcd.find("</node>", at));
        for (std::size_t found = xcd.find(value, at); found < end; found = xcd.find(value, found + 1)) {
            const std::size_t text = found + value.size();
            const std::size_t prop = xcd.rfind("<prop ", found);
            std::string key = table;
            key.append(" ").append(command).append(" ").append(name_at(prop));
            labels[key] = without_mnemonics(xml_text(xcd.substr(text, xcd.find('<', text) - text)));
        }
    }
    return labels;
}

const calc_labels& calc_japanese_labels() {
    static const calc_labels labels = [] {
        calc_labels all;
        std::map<std::string, std::string> english;
        for (const char* file : {"/share/registry/main.xcd", "/share/registry/calc.xcd"}) {
            english.merge(command_labels(LIBREOFFICE_DIR + std::string(file), "en-US"));
        }
        const auto japanese = command_labels(LIBREOFFICE_DIR "/share/registry/res/registry_ja.xcd", "ja");
        for (const auto& [key, label] : english) {
            const auto translated = japanese.find(key);
            if (translated != japanese.end()) {
                all.english_to_japanese.emplace(label, translated->second);
            }
        }
        // The dialogs' texts: GNU message catalogues, a context before a
        // 0x04 in front of each English text.
        for (const auto& entry :
             std::filesystem::directory_iterator(LIBREOFFICE_DIR "/program/resource/ja/LC_MESSAGES")) {
            const std::string mo = read_file(entry.path().string());
            const auto word = [&mo](std::size_t at) {
                std::uint32_t value = 0;
                std::memcpy(&value, mo.data() + at, 4);
                return static_cast<std::size_t>(value);
            };
            if (mo.size() < 28 || word(0) != 0x950412de) {
                continue;
            }
            const std::size_t count = word(8);
            for (std::size_t i = 0; i < count; ++i) {
                std::string id = mo.substr(word(word(12) + 8 * i + 4), word(word(12) + 8 * i));
                const std::string text = mo.substr(word(word(16) + 8 * i + 4), word(word(16) + 8 * i));
                id.erase(0, id.find('\x04') == std::string::npos ? 0 : id.find('\x04') + 1);
                all.english_to_japanese.emplace(without_mnemonics(id), without_mnemonics(text));
            }
        }
        return all;
    }();
    return labels;
}

// Every "**English** (日本語)" of the recipe, each step of a menu path: the
// Japanese is what Calc's Japanese interface shows for what its English
// one shows.
TEST(PrintRecipe, NamesCalcsMenusAsItsJapaneseInterfaceShowsThem) {
    const std::string text = recipe_text();
    const std::regex pair(R"(\*\*([^*]+)\*\* \(([^)]+)\))");
    int names = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it) {
        const std::string english = (*it)[1].str();
        const std::string japanese = (*it)[2].str();
        std::vector<std::string> english_steps;
        std::vector<std::string> japanese_steps;
        for (const auto& [whole, steps] :
             {std::pair{&english, &english_steps}, std::pair{&japanese, &japanese_steps}}) {
            for (std::size_t begin = 0;;) {
                const std::size_t end = whole->find(" > ", begin);
                steps->push_back(whole->substr(begin, end - begin));
                if (end == std::string::npos) {
                    break;
                }
                begin = end + 3;
            }
        }
        ASSERT_EQ(english_steps.size(), japanese_steps.size()) << english << " (" << japanese << ")";
        for (std::size_t i = 0; i < english_steps.size(); ++i) {
            const auto [first, last] =
                calc_japanese_labels().english_to_japanese.equal_range(english_steps[i]);
            std::set<std::string> shown;
            for (auto label = first; label != last; ++label) {
                shown.insert(label->second);
            }
            EXPECT_EQ(shown.count(japanese_steps[i]), 1U)
                << english_steps[i] << " is not " << japanese_steps[i] << " in Calc's Japanese interface";
            ++names;
        }
    }
    EXPECT_GE(names, 20);
}

}  // namespace
