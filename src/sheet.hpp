// The month sheet: comma-separated cells, Shift_JIS labels, CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "calendar.hpp"

// The sheet is written to this file in the current folder, replacing any
// earlier one. A macro as well, so that the opening command can be spelt
// from it at compile time.
#define RURURID_CALENDAR_FILE "nolt.csv"
inline constexpr const char calendar_file_name[] = RURURID_CALENDAR_FILE;

// No sheet is longer: 20 bytes of title, 24 of weekdays, at most 6 leading
// and 6 closing commas, 53 digits and 66 bytes after the 31 days.
inline constexpr int sheet_max_bytes = 256;

// Lays out the sheet of month 1..12 of year 0..9999 in buffer, which holds at
// least sheet_max_bytes; returns the number of bytes, at most sheet_max_bytes.
int format_sheet(char* buffer, int year, int month, month_layout layout);

// Writes the sheet to path. Returns 0 when every byte reached the file;
// otherwise prints "File open error" or "File write error" on standard
// output and returns 1, leaving an earlier file at path as it was.
int write_calendar_file(const char* path, int year, int month, month_layout layout);

// The platform's part of writing: puts the length bytes at path whole, so
// that a reader or a run beside this one sees the earlier file or the new
// one, never a part. Returns 0, or reports the error and returns 1.
int store_sheet(const char* path, const char* bytes, std::size_t length);

// The file that path names once the kernel has followed its links, as a
// name to find things beside it by; path itself when it is no link, when
// there is nothing there yet or when it cannot be told.
std::string sheet_file_name(const char* path);

// Writes the bytes to file and closes it; false when a byte, the flush or
// the close failed.
bool put_sheet(std::FILE* file, const char* bytes, std::size_t length);

// put_sheet for a file opened where the sheet stays (file null: it could
// not be opened). Returns 0, or reports the error and returns 1.
int put_sheet_in_place(std::FILE* file, const char* bytes, std::size_t length);

// "File open error" / "File write error" on standard output.
void report_open_error();
void report_write_error();
