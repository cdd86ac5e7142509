/*
 * Turns a paper's name, Windows code, measure or configuration text into a size in thousandths of
 * a point. The lookups walk one table from its start, so where entries share a size or a code the
 * earlier one wins. Names are compared without regard to ASCII case, and blanks around them are
 * trimmed first where text comes from a user or a file. A papersize file passes through a scanner
 * that keeps its state between chunks: start, scan until it returns true or the input ends, then
 * end. A paperspecs file is parsed one line at a time.
 */
#include "paper.hpp"

#include <cstring>

#include "plain_text.hpp"

namespace {

// A millimetre is 720000/254 thousandths of a point; adding 127, half the divisor, rounds to the
// nearest. 210 mm gives 151200127 / 254 = 595276. The product must fit a long, which has 32 bits
// on Windows: that holds up to 2982 mm.
constexpr paper_size millimetres(long width, long height) noexcept {
    return {(width * 720000 + 127) / 254, (height * 720000 + 127) / 254};
}

// In thousandths of an inch.
constexpr paper_size inches(long width, long height) noexcept {
    // Exact, with no rounding: an inch is 72 points, so 8500 becomes 612000, which is 612 points.
    return {width * 72, height * 72};
}

// Takes whole points, unlike the thousandths that paper_size holds.
constexpr paper_size points(long width, long height) noexcept {
    return {width * 1000, height * 1000};
}

// The largest page PDF readers take: 200 inches a side.
constexpr long largest_side = 14400000;

// ASCII alone, whatever the locale; bytes of UTF-8 text pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tries the name as given, with no trimming and no shortening; paper_of_name does both before
// calling.
const named_paper* paper_of_whole_name(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < named_paper_count; ++i) {
        if (is_paper_name(name, length, named_papers[i].name)) {
            return &named_papers[i];
        }
    }
    return nullptr;
}

// The text between start and end without the blanks around it.
std::size_t trimmed(const char** start, const char* end) {
    // The bound is tested before the byte is read, so text of nothing but blanks ends with start
    // at end and length 0.
    while (*start < end && is_space(**start)) {
        ++*start;
    }
    while (end > *start && is_space(end[-1])) {
        --end;
    }
    return static_cast<std::size_t>(end - *start);
}

// A decimal number of a paperspecs file, in millionths; false for none
// or one too large to be a paper's.
bool decimal_millionths(const char* text, std::size_t length, long long* value) {
    // Digits alone with at most one point: "8.5" gives 8500000, and ".5" and "5." pass, but a
    // sign, an exponent or a lone "." fails. The value may have been written even where the result
    // is false.
    long long whole = 0;
    long long fraction = 0;
    long long scale = 1000000;
    std::size_t i = 0;
    std::size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits is refused well before whole could
        // overflow.
        if (whole > 1000000) {
            return false;
        }
    }
    if (i < length && text[i] == '.') {
        for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // The scale reaches 1 at the sixth decimal; later digits are still checked and counted
            // but add nothing, so the value is cut there, not rounded.
            if (scale > 1) {
                scale /= 10;
                fraction += (text[i] - '0') * scale;
            }
        }
    }
    *value = whole * 1000000 + fraction;
    return i == length && digits > 0;
}

}  // namespace

// libpaper 2's papers in its order (so that a size found twice is named
// as libpaper names it), then libpaper 1's names where they differ.
const named_paper named_papers[] = {
    {"A4", millimetres(210, 297), 9},
    {"Letter", inches(8500, 11000), 1},
    {"Note", inches(8500, 11000), 18},
    {"Legal", inches(8500, 14000), 5},
    {"Executive", inches(7250, 10500), 7},
    {"A5", millimetres(148, 210), 11},
    {"Half Letter", inches(5500, 8500), 0},
    {"Half Executive", inches(5250, 7250), 0},
    {"A0", millimetres(841, 1189), 0},
    {"A1", millimetres(594, 841), 0},
    {"A2", millimetres(420, 594), 66},
    {"A3", millimetres(297, 420), 8},
    {"A6", millimetres(105, 148), 70},
    {"A7", millimetres(74, 105), 0},
    {"A8", millimetres(52, 74), 0},
    {"A9", millimetres(37, 52), 0},
    {"A10", millimetres(26, 37), 0},
    {"Super A3", millimetres(330, 483), 0},
    {"B0", millimetres(1000, 1414), 0},
    {"B1", millimetres(707, 1000), 0},
    {"B2", millimetres(500, 707), 0},
    {"B3", millimetres(353, 500), 0},
    {"B4", millimetres(250, 353), 42},
    {"B5", millimetres(176, 250), 34},
    {"B6", millimetres(125, 176), 0},
    {"B7", millimetres(88, 125), 0},
    {"B8", millimetres(62, 88), 0},
    {"B9", millimetres(44, 62), 0},
    {"B10", millimetres(31, 44), 0},
    {"C0", millimetres(917, 1297), 0},
    {"C1", millimetres(648, 917), 0},
    {"C2", millimetres(458, 648), 0},
    {"C3", millimetres(324, 458), 29},
    {"C4", millimetres(229, 324), 30},
    {"C5", millimetres(162, 229), 28},
    {"C6", millimetres(114, 162), 31},
    {"C7", millimetres(81, 114), 0},
    {"C8", millimetres(57, 81), 0},
    {"C9", millimetres(40, 57), 0},
    {"C10", millimetres(28, 40), 0},
    {"JIS B0", millimetres(1030, 1456), 0},
    {"JIS B1", millimetres(728, 1030), 0},
    {"JIS B2", millimetres(515, 728), 0},
    {"JIS B3", millimetres(364, 515), 0},
    {"JIS B4", millimetres(257, 364), 12},
    {"JIS B5", millimetres(182, 257), 13},
    {"JIS B6", millimetres(128, 182), 88},
    {"JIS B7", millimetres(91, 128), 0},
    {"JIS B8", millimetres(64, 91), 0},
    {"JIS B9", millimetres(45, 64), 0},
    {"JIS B10", millimetres(32, 45), 0},
    {"SAC D0", millimetres(764, 1064), 0},
    {"SAC D1", millimetres(532, 760), 0},
    {"SAC D2", millimetres(380, 528), 0},
    {"SAC D3", millimetres(264, 376), 0},
    {"SAC D4", millimetres(188, 260), 0},
    {"SAC D5", millimetres(130, 184), 0},
    {"SAC D6", millimetres(92, 126), 0},
    {"11x17", inches(11000, 17000), 17},
    {"Statement", inches(5500, 8500), 6},
    {"Folio", inches(8500, 13000), 14},
    {"10x14", inches(10000, 14000), 16},
    {"Ledger", inches(17000, 11000), 4},
    {"Tabloid", inches(11000, 17000), 3},
    {"DL", millimetres(110, 220), 27},
    {"ZL", millimetres(120, 230), 0},
    {"Comm 10", inches(4125, 9500), 20},
    {"Monarch", inches(3875, 7500), 37},
    {"Arch A", inches(9000, 12000), 0},
    {"Arch B", inches(12000, 18000), 0},
    {"Arch C", inches(18000, 24000), 0},
    {"Arch D", inches(24000, 36000), 0},
    {"Arch E", inches(36000, 48000), 0},
    {"Arch E1", inches(30000, 42000), 0},
    {"Arch E2", inches(26000, 36000), 0},
    {"Arch E3", inches(27000, 39000), 0},
    {"FLSA", inches(8500, 13000), 0},
    {"FLSE", inches(8500, 13000), 0},
    {"A Sheet", inches(8500, 11000), 0},
    {"B Sheet", inches(11000, 17000), 0},
    {"C Sheet", inches(17000, 22000), 24},
    {"D Sheet", inches(22000, 34000), 25},
    {"E Sheet", inches(34000, 44000), 26},
    {"ANSI A", inches(8500, 11000), 0},
    {"ANSI B", inches(11000, 17000), 0},
    {"ANSI C", inches(17000, 22000), 0},
    {"ANSI D", inches(22000, 34000), 0},
    {"ANSI E", inches(34000, 44000), 0},
    {"ANSI Super B", inches(13000, 19000), 0},
    {"halfletter", points(396, 612), 0},
    {"halfexecutive", points(378, 522), 0},
    {"quarto", points(610, 780), 15},
    {"jisb0", millimetres(1030, 1456), 0},
    {"jisb1", millimetres(728, 1030), 0},
    {"jisb2", millimetres(515, 728), 0},
    {"jisb3", millimetres(364, 515), 0},
    {"jisb4", millimetres(257, 364), 0},
    {"jisb5", millimetres(182, 257), 0},
    {"jisb6", millimetres(128, 182), 0},
    {"jisb7", millimetres(91, 128), 0},
    {"jisb8", millimetres(64, 91), 0},
    {"jisb9", millimetres(45, 64), 0},
    {"jisb10", millimetres(32, 45), 0},
    {"b5var", millimetres(182, 230), 0},
    {"Comm10", points(297, 684), 0},
    {"archA", points(648, 864), 0},
    {"archB", points(864, 1296), 0},
    {"archC", points(1296, 1728), 0},
    {"archD", points(1728, 2592), 0},
    {"archE", points(2592, 3456), 0},
    {"csheet", points(1224, 1584), 0},
    {"dsheet", points(1584, 2448), 0},
    {"esheet", points(2448, 3168), 0},
};
const std::size_t named_paper_count = sizeof named_papers / sizeof named_papers[0];

// The text is bounded by length and needs no terminator, while name must have one.
bool is_paper_name(const char* text, std::size_t length, const char* name) {
    std::size_t i = 0;
    for (; i < length && name[i] != '\0'; ++i) {
        if (lower(text[i]) != lower(name[i])) {
            return false;
        }
    }
    // Both must end together, so that neither "A" nor "A40" passes for "A4".
    return i == length && name[i] == '\0';
}

// Accepts a name with more text after it: "A4 210x297" is not in the table whole, so its first
// word, "A4", is looked up.
const named_paper* paper_of_name(const char* name, std::size_t length) {
    const char* start = name;
    length = trimmed(&start, name + length);
    if (const named_paper* found = paper_of_whole_name(start, length)) {
        return found;
    }
    std::size_t word = 0;
    while (word < length && !is_space(start[word])) {
        ++word;
    }
    // Without a blank inside, the first word is the whole name, which has already failed.
    return word < length ? paper_of_whole_name(start, word) : nullptr;
}

const named_paper* paper_of_windows_code(int code) {
    for (std::size_t i = 0; i < named_paper_count; ++i) {
        // Entries with no Windows code hold 0, so a code of 0 must match nothing; otherwise it
        // would find the first of them.
        if (code != 0 && named_papers[i].windows_code == code) {
            return &named_papers[i];
        }
    }
    return nullptr;
}

// Compares in whole millimetres, so sizes defined in inches can be found: 216 by 279 gives Letter,
// ahead of Note with the same size. Orientation counts; 297 by 210 does not find A4.
const named_paper* paper_measuring(int width_mm, int height_mm) {
    for (std::size_t i = 0; i < named_paper_count; ++i) {
        if (whole_millimetres(named_papers[i].size.width) == width_mm &&
            whole_millimetres(named_papers[i].size.height) == height_mm) {
            return &named_papers[i];
        }
    }
    return nullptr;
}

// Cuts a longer value to paper_name_max bytes and always terminates it. A blank value gives 0,
// which callers take as no name; value itself must not be null.
std::size_t name_of_value(const char* value, char name[paper_name_max + 1]) {
    const char* start = value;
    std::size_t length = trimmed(&start, value + std::strlen(value));
    length = length < paper_name_max ? length : paper_name_max;
    std::memcpy(name, start, length);
    name[length] = '\0';
    return length;
}

namespace {

// A comment returns to before_name at its line feed, so any number of comment lines may precede
// the name. Nothing leaves after_name but a new start.
enum scan_state : unsigned char { before_name, in_comment, in_name, after_name };

}  // namespace

// Needed before each file, as a scan that is used again would still hold the last name and its
// final state.
void start_setting_scan(setting_scan* scan) {
    scan->length = 0;
    scan->state = before_name;
    scan->name[0] = '\0';
}

// Chunks may split the text anywhere, even inside the name, since all progress is kept in scan.
// True means the name has ended and no more input is needed; at the end of a file without a line
// feed it stays false, and end_setting_scan completes the name.
bool scan_setting(setting_scan* scan, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length && scan->state != after_name; ++i) {
        const char c = bytes[i];
        if (scan->state == in_comment) {
            scan->state = c == '\n' ? before_name : in_comment;
        } else if (scan->state == before_name && c == '#') {
            scan->state = in_comment;
        } else if (scan->state == before_name && is_space(c)) {
            continue;
        } else if (c == '\n' || c == ',' || c == '#') {
            scan->state = after_name;
        } else {
            // Blanks inside the name are kept, as in "Half Letter"; the trailing ones can't be
            // told apart until the name ends, so end_setting_scan drops them.
            scan->state = in_name;
            // Bytes beyond the limit are dropped while scanning goes on to the name's end; the
            // array keeps room for the terminator.
            if (scan->length < paper_name_max) {
                scan->name[scan->length++] = c;
            }
        }
    }
    return scan->state == after_name;
}

// Must run before the name is read as a string, because scan_setting stores bytes without a
// terminator. A result of 0 means the file named no paper.
std::size_t end_setting_scan(setting_scan* scan) {
    while (scan->length > 0 && is_space(scan->name[scan->length - 1])) {
        --scan->length;
    }
    scan->name[scan->length] = '\0';
    scan->state = after_name;
    return scan->length;
}

// Gives none for a line that names no paper, without_size where the name is good but the measures
// are not, and paper where both are. The size is written in the last case alone.
specs_line paper_in_specs_line(const char* line, std::size_t length, specified_paper* paper) {
    // Four fields between commas; the name, at least, before one.
    const char* fields[4] = {};
    std::size_t lengths[4] = {};
    const char* at = line;
    const char* end = line + length;
    int found = 0;
    // Stops after the fourth field, so anything past a fourth comma is ignored. A line ending in a
    // comma yields one more, empty field.
    for (bool more = true; found < 4 && more; ++found) {
        const char* comma = at;
        while (comma < end && *comma != ',') {
            ++comma;
        }
        if (found == 0 && comma == end) {
            return specs_line::none;
        }
        fields[found] = at;
        lengths[found] = trimmed(&fields[found], comma);
        more = comma < end;
        at = more ? comma + 1 : end;
    }
    // A name too long is refused, not cut, since a cut one could match a different paper.
    if (lengths[0] == 0 || lengths[0] > paper_name_max) {
        return specs_line::none;
    }
    // A name is text: no control characters (libpaper ends a field at one).
    for (std::size_t i = 0; i < lengths[0]; ++i) {
        // Unsigned, so that bytes of UTF-8 from 0x80 up are not negative, and so below 0x20, where
        // char is signed.
        const auto byte = static_cast<unsigned char>(fields[0][i]);
        if (byte < 0x20 || byte == 0x7F) {
            return specs_line::none;
        }
    }
    // Copied before the measures are checked, because paper_in_specs compares the name for
    // without_size too.
    for (std::size_t i = 0; i < lengths[0]; ++i) {
        paper->name[i] = fields[0][i];
    }
    paper->name[lengths[0]] = '\0';
    long long width = 0;
    long long height = 0;
    if (found < 4 || !decimal_millionths(fields[1], lengths[1], &width) ||
        !decimal_millionths(fields[2], lengths[2], &height)) {
        return specs_line::without_size;
    }
    // Millionths of the unit to thousandths of a point, rounded.
    const struct {
        const char* name;
        long long numerator;
        long long denominator;
    } units[] = {{"pt", 1, 1000}, {"mm", 72, 25400}, {"in", 72, 1000}};
    for (const auto& unit : units) {
        if (is_paper_name(fields[3], lengths[3], unit.name)) {
            // Multiplies before dividing to keep precision, and adds half the denominator to
            // round: 210 mm is 210000000 * 72 / 25400, giving 595276 as millimetres(210, ...)
            // does. The cap on the whole part keeps the product far inside long long.
            width = (width * unit.numerator + unit.denominator / 2) / unit.denominator;
            height = (height * unit.numerator + unit.denominator / 2) / unit.denominator;
            // Checked after rounding, so a measure too tiny to reach one thousandth of a point is
            // refused as well. The upper bound also makes the casts to long below lossless.
            if (width <= 0 || height <= 0 || width > largest_side || height > largest_side) {
                return specs_line::without_size;
            }
            paper->size = {static_cast<long>(width), static_cast<long>(height)};
            return specs_line::paper;
        }
    }
    // The unit was none of the three, or was empty.
    return specs_line::without_size;
}

// Swaps the sides of a wide paper such as Ledger, 1224 by 792 points; a square one stays as it is.
paper_size upright(paper_size size) {
    return size.width > size.height ? paper_size{size.height, size.width} : size;
}

// The inverse of millimetres(), rounded by half of 720000: 595276 gives 210. The product needs
// long long, as the largest side times 254 exceeds 32 bits.
long whole_millimetres(long thousandths_of_a_point) {
    return static_cast<long>((static_cast<long long>(thousandths_of_a_point) * 254 + 360000) / 720000);
}
