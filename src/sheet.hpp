// The month sheet's bytes: comma-separated cells, Shift_JIS labels, CR LF
// line ends. Pure layout; storing the bytes is the store's.
#pragma once

#include "calendar.hpp"

// Under each week's row of days, the rows to write in: the sheet's empty
// lines, the page's ruled rows. A week has its days' row and these.
inline constexpr int rows_to_write = 3;
inline constexpr int rows_a_week = 1 + rows_to_write;

// No sheet is longer: 20 bytes of title, 24 of weekdays, at most 6 leading
// and 6 closing commas, 53 digits, a comma after each of 31 days but the
// last of a week, and at most 5 weeks' line ends.
inline constexpr int sheet_max_bytes = 256;
static_assert(20 + 24 + 12 + 53 + 31 + 5 * 2 * rows_a_week <= sheet_max_bytes);

// Lays out the sheet of month 1..12 of year 0..9999 in buffer, which holds at
// least sheet_max_bytes; returns the number of bytes, at most sheet_max_bytes.
int format_sheet(char* buffer, int year, int month, month_layout layout);
