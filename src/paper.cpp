/*
 * Settles which of two papers a name or a size in millimetres means, and gives its size in points.
 * Anything but Letter comes out as A4, so only a text without a word gives no answer.
 */
#include "paper.hpp"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the length bytes at word are name (lower case), in any case.
bool is_word(const char* word, std::size_t length, const char* name) {
    std::size_t i = 0;
    for (; i < length && name[i] != '\0'; ++i) {
        if (lower(word[i]) != name[i]) {
            return false;
        }
    }
    // Both must end together: "let" and "letters" are not "letter".
    return i == length && name[i] == '\0';
}

}  // namespace

paper_size size_of(paper kind) {
    // A4 is 210 x 297 mm; Letter 8.5 x 11 inches.
    return kind == paper::letter ? paper_size{612000, 792000} : paper_size{595276, 841890};
}

bool paper_named(const char* text, std::size_t length, paper* named) {
    std::size_t at = 0;
    // Blanks and comments may alternate, so both are skipped until neither is next: "#
    // mine\nLetter" gives "Letter".
    for (;;) {
        while (at < length && is_blank(text[at])) {
            ++at;
        }
        if (at < length && text[at] == '#') {
            while (at < length && text[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    std::size_t end = at;
    while (end < length && !is_blank(text[end]) && text[end] != '#') {
        ++end;
    }
    // Nothing but blanks and comments: *named stays as it was, and system_paper turns to its next
    // source.
    if (end == at) {
        return false;
    }
    *named = is_word(text + at, end - at, "letter") ? paper::letter : paper::a4;
    return true;
}

paper paper_measuring(int width_mm, int height_mm) {
    return width_mm == 216 && height_mm == 279 ? paper::letter : paper::a4;
}
