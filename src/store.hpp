// Storing the sheet whole, as the platform lets it be: a reader or a run
// beside this one sees the earlier file or the new one, never a part.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Puts the length bytes at path whole. Returns 0 when every byte reached
// the file; otherwise prints "File open error" or "File write error" on
// standard output and returns 1, leaving an earlier file at path as it was.
int store_sheet(const char* path, const char* bytes, std::size_t length);

// The file that path names once the kernel has followed its links, as a
// name to find things beside it by; path itself when it is no link, when
// there is nothing there yet or when it cannot be told.
std::string sheet_file_name(const char* path);

// The shared part of the platforms' stores.

// Writes the bytes to file and closes it; false when a byte, the flush or
// the close failed.
bool put_sheet(std::FILE* file, const char* bytes, std::size_t length);

// put_sheet for a file opened where the sheet stays (file null: it could
// not be opened). Returns 0, or reports the error and returns 1.
int put_sheet_in_place(std::FILE* file, const char* bytes, std::size_t length);

// "File open error" / "File write error" on standard output.
void report_open_error();
void report_write_error();
