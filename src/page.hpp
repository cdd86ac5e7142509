// The month as one page of PDF to print and write on: the title, the
// weekday row and, for every week, its row of numbers and the three rows to
// write in under it, all ruled, on the paper given. Pure layout; storing
// the bytes is the store's.
#pragma once

#include "calendar.hpp"
#include "paper.hpp"

// No page is longer: the font program and some 5 KiB of drawing and objects.
inline constexpr int page_max_bytes = 16384;

// Where the page puts things, in thousandths of a point from the paper's
// lower left corner, as PDF measures.
struct page_geometry {
    long crop[4];  // the crop box: left, bottom, right, top
    long left;     // the grid's left and right edges
    long right;
    long top;             // the top of the weekday row
    long weekday_bottom;  // the top of the first week's row of numbers
    long row_height;      // of every row of a week
    int rows;             // four a week
    long title_baseline;
};

// The page's layout for weeks (4..6) on kind of paper.
page_geometry page_geometry_for(paper kind, int weeks);

// Lays out the page of month 1..12 of year 0..9999 on kind of paper in
// buffer, which holds at least page_max_bytes; returns the number of bytes.
int format_page(char* buffer, int year, int month, month_layout layout, paper kind);
