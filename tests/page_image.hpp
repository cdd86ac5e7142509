// Pages as rururid-print writes them and as a printer puts them on paper:
// a rendering read back as grey dots, its ruled lines found, and the words
// that pdftotext places.
#pragma once

#include <string>
#include <vector>

#include "paper.hpp"

// The size of the paper of the table by name.
paper_size paper_called(const char* name);

// The page of the month on the paper, as the library lays it out.
std::string page_bytes(int year, int month, paper_size paper);
std::string page_bytes(int year, int month, const char* paper);

// A page as pdftoppm writes it (binary PGM or PPM, 8 bits): its grey, and
// its colours where it has them.
struct page_image {
    int width = 0;
    int height = 0;
    std::string pixels;  // grey, a byte a dot
    std::string rgb;     // red, green and blue, three bytes a dot; empty for PGM
    int grey(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
    bool dark(int x, int y) const { return grey(x, y) < 160; }
};

// The image in bytes of PGM (P5) or PPM (P6, made grey too); width 0 when
// it is neither.
page_image read_image(const std::string& bytes);

// What colour the ink in a box of a colour image is, as a reader tells
// it: most of its dots red, blue, or neither (black or grey); none without ink.
enum class ink_colour : unsigned char { none, neutral, red, blue };
ink_colour colour_in(const page_image& image, int left, int top, int right, int bottom);

// Lines across the page (across: rows of dots dark over most of extent,
// the ruled table's width in dots) or down it (columns dark over most of
// its height): the middles of each run of such rows or columns, in dots
// from the edge.
std::vector<double> ruled_lines(const page_image& image, bool across, double extent);

// The dark dots in a box of the image (left, top, right, bottom in dots).
int ink_in(const page_image& image, int left, int top, int right, int bottom);

// A word as pdftotext -bbox places it: points from the top left corner.
struct placed_word {
    std::string text;
    double left, top, right, bottom;
};
std::vector<placed_word> placed_words(const std::string& bbox_html);
