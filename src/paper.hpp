// The paper that rururid-print lays its page out for, as the system is set:
// PAPERSIZE, libpaper's files, the locale, else A4.
#pragma once

#include <cstddef>

enum class paper : unsigned char { a4, letter };

// A paper's width and height in thousandths of a point (1/72 inch).
struct paper_size {
    long width;
    long height;
};
paper_size size_of(paper kind);

// The paper that text names as PAPERSIZE and libpaper's papersize files
// name it: the first word, blanks and comments ('#' to the end of the
// line) left out, in any case; A4 for a name not known here. False when
// the text names none.
bool paper_named(const char* text, std::size_t length, paper* named);

// The paper of the size that a locale's LC_PAPER gives in millimetres:
// Letter for 216 x 279, else A4.
paper paper_measuring(int width_mm, int height_mm);

// The system's paper (paper-posix.cpp, paper-win32.cpp): on POSIX systems
// PAPERSIZE, else the user's papersize file (XDG_CONFIG_HOME, as libpaper
// 2 reads it), else the file PAPERCONF names or /etc/papersize, else the
// locale's LC_PAPER where the C library tells it, else A4; on Windows the
// user's locale.
paper system_paper();

// The locale's paper where the C library tells it (glibc's LC_PAPER):
// false elsewhere.
bool locale_paper(paper* kind);
