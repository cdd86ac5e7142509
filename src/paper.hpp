// The paper that rururid-print lays its page out for, as the system is set:
// PAPERSIZE, libpaper's files, the locale, else A4; every paper libpaper
// names, and those of the user's and the system's paperspecs files.
#pragma once

#include <cstddef>

// A paper's width and height in thousandths of a point (1/72 inch).
struct paper_size {
    long width;
    long height;
};

// The papers known by name: libpaper 2's own list, then the names that
// libpaper 1 spells otherwise. windows_code is the paper's DMPAPER_
// number, 0 where Windows has none.
struct named_paper {
    const char* name;
    paper_size size;
    int windows_code;
};
extern const named_paper named_papers[];
extern const std::size_t named_paper_count;

// True when the length bytes at text are name in any case, as libpaper
// compares names.
bool is_paper_name(const char* text, std::size_t length, const char* name);

// The paper of the table that length bytes at name name, in any case, as
// libpaper matches names; else the one that their first word names, as
// libpaper 1 reads a papersize file; nullptr for none.
const named_paper* paper_of_name(const char* name, std::size_t length);

// The paper of a Windows paper code (a locale's LOCALE_IPAPERSIZE);
// nullptr for none.
const named_paper* paper_of_windows_code(int code);

// The paper of the size that a locale's LC_PAPER gives in millimetres:
// the first whose size rounds to it; nullptr for none.
const named_paper* paper_measuring(int width_mm, int height_mm);

// The setting in one line of a papersize file, or in PAPERSIZE: the text
// after any blanks up to a comma, a '#' or the line's end, without the
// blanks that end it; its length, 0 where the line names nothing (blank,
// or a comment).
std::size_t setting_in_line(const char* line, std::size_t length, const char** setting);

// A paper of one line of a paperspecs file, as libpaper 2 reads them:
// "NAME,WIDTH,HEIGHT,UNIT", the unit pt, mm or in, each field without the
// blanks around it.
inline constexpr std::size_t paper_name_max = 255;
struct specified_paper {
    char name[paper_name_max + 1];
    paper_size size;
};
bool paper_in_specs_line(const char* line, std::size_t length, specified_paper* paper);

// A paper named in a file of papers or a setting, with the name it goes by.
struct paper_choice {
    char name[paper_name_max + 1];  // the paper's, or the unknown name as set
    paper_size size;
    bool known;  // false: nothing by that name, and the size is A4's
    // The setting that named it: "PAPERSIZE", a file's path, "" for none.
    char source[4096];
};

// The system's paper (paper-posix.cpp, paper-win32.cpp): on POSIX systems
// the name that PAPERSIZE, else the user's papersize file (XDG_CONFIG_HOME,
// as libpaper 2 reads it), else the file PAPERCONF names or /etc/papersize
// gives, looked up in the user's paperspecs, the system's and the table;
// else the locale's LC_PAPER where the C library tells it; else A4. On
// Windows the paper of the user's locale.
void system_paper(paper_choice* chosen);

// The locale's paper where the C library tells it (glibc's LC_PAPER):
// nullptr elsewhere, or for a size the table does not have.
const named_paper* locale_paper();

// The same paper upright: a paper wider than tall turned.
paper_size upright(paper_size size);

// A paper's width or height in whole millimetres, as a message gives it.
long whole_millimetres(long thousandths_of_a_point);
