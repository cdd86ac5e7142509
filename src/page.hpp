// The month as one page of PDF to print and write on, as a Japanese wall
// calendar has it: the title with the era year, the weekday row, and one
// box a day, its number and its holiday at the top and three rows to write
// in under them; Sundays and holidays red, Saturdays blue, the days of the
// months around it grey. Pure layout; storing the bytes is the store's.
#pragma once

#include "calendar.hpp"
#include "paper.hpp"

// Room enough for any month on any paper: the font program, some 7 KiB
// of drawing and the objects around them. Every write checks the end.
inline constexpr int page_max_bytes = 65536;

// Where the page puts things. The page's own box is the paper upright;
// the drawing is laid out on a page of its own, in thousandths of a point
// from its lower left corner as PDF measures, and drawn on the paper at
// scale (in thousandths: 1000 wherever the paper has room for rows of
// 5 mm to write in, less on a paper too small for them).
struct page_geometry {
    paper_size paper;  // the page's media box
    long scale;
    long crop[4];  // the crop box: left, bottom, right, top, on the paper
    long left;     // the grid's left and right edges, in the drawing
    long right;
    long title_baseline;
    long top;             // the top of the weekday row
    long weekday_bottom;  // the top of the first week
    long week_height;
    long band_height;  // each week's band of day numbers
    long row_height;   // each row to write in under it
    int weeks;
};

// The scale, in thousandths, at which the page is drawn on paper (upright
// or not): 1000 where it has room for rows of 5 mm to write in in a month
// of six weeks, less where it is too small for them.
long page_scale(paper_size paper);

// The page's layout for weeks (4..6) on paper (upright or not).
page_geometry page_geometry_for(paper_size paper, int weeks);

// Lays out the page of month 1..12 of year 0..9999 on paper in buffer of
// capacity bytes; returns the number of bytes, or -1 where they would not
// fit (nothing is written past capacity).
int format_page(char* buffer, int capacity, int year, int month, month_layout layout, paper_size paper);
