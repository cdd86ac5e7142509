// The standard streams as both programs need them before anything else.
#pragma once

#include <cstddef>

// A program started with standard input, output or error closed would hand
// that number to the first file it opens, and what it or its children
// print would land in that file: opens /dev/null on each of descriptors 0,
// 1 and 2 that is closed.
void open_standard_streams();

// Writes length bytes of text to standard output, whole, at once: a write
// that fails is dropped (the status tells what the text would have).
void write_standard_output(const char* text, std::size_t length);

// The same on standard error, for what a run says while it goes on.
void write_standard_error(const char* text, std::size_t length);

// Makes a write to a closed pipe fail as an error that the program
// reports, rather than end it by a signal. Called before anything is
// written.
void ignore_broken_pipes();

// Makes a write past the file size limit fail as an error that the program
// reports (EFBIG), rather than end it by SIGXFSZ: standard output may be a
// file too.
void ignore_file_size_signal();
