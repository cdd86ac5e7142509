// The month sheet's bytes: comma-separated cells, Shift_JIS labels, CR LF
// line ends. Pure layout; storing the bytes is the store's.
#pragma once

#include "calendar.hpp"

// No sheet is longer: 20 bytes of title, 24 of weekdays, at most 6 leading
// and 6 closing commas, 53 digits and 66 bytes after the 31 days.
inline constexpr int sheet_max_bytes = 256;

// Lays out the sheet of month 1..12 of year 0..9999 in buffer, which holds at
// least sheet_max_bytes; returns the number of bytes, at most sheet_max_bytes.
int format_sheet(char* buffer, int year, int month, month_layout layout);
