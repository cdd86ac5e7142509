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

inline constexpr std::size_t paper_name_max = 255;

// A variable's value (PAPERSIZE's) as a paper's name, whole as libpaper
// takes it, without the blanks around it, into name (at most
// paper_name_max bytes of it); its length, 0 for none.
std::size_t name_of_value(const char* value, char name[paper_name_max + 1]);

// The setting of a papersize file as libpaper reads it, scanned a piece
// at a time: blanks, and comments from a '#' to the line's end, of any
// length, then the name up to its line's end, a comma or a '#', without
// the blanks that end it (at most paper_name_max bytes of it).
struct setting_scan {
    char name[paper_name_max + 1];
    std::size_t length;
    unsigned char state;  // before the name, in a comment, in the name, after it
};
void start_setting_scan(setting_scan* scan);
// Scans length more bytes of the file; true once the name is whole, when
// the rest of the file need not be read.
bool scan_setting(setting_scan* scan, const char* bytes, std::size_t length);
// The name scanned, as a string in scan->name; its length, 0 for none.
std::size_t end_setting_scan(setting_scan* scan);

// A paper of one line of a paperspecs file, as libpaper 2 reads them:
// "NAME,WIDTH,HEIGHT,UNIT", the unit pt, mm or in, each field without the
// blanks around it. A line without a comma names no paper; one whose size
// cannot be read, or is none a page can have, names one without a size.
enum class specs_line : unsigned char { none, paper, without_size };
struct specified_paper {
    char name[paper_name_max + 1];
    paper_size size;
};
specs_line paper_in_specs_line(const char* line, std::size_t length, specified_paper* paper);

// What stands in the way of the paper a setting names.
enum class paper_problem : unsigned char {
    none,
    unknown,       // nothing by that name
    without_size,  // a paperspecs line of that name, whose size is none
};

// A paper named in a file of papers or a setting, with the name it goes by.
struct paper_choice {
    char name[paper_name_max + 1];  // the paper's, or the name as set
    paper_size size;                // A4's where there is a problem
    paper_problem problem;
    // The setting that named it: "PAPERSIZE", a file's path, "" for none;
    // for a paper without a size, the paperspecs file's path.
    char source[4096];
    unsigned long line;  // the paperspecs file's line, for a paper without a size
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
