// Small files read by name (a process's name in /proc, the kernel's
// release, a desktop entry): read as the files they are, under one set of
// rules. Nothing but a regular file is read, so that a FIFO or a device by
// such a name is never waited on; no terminal becomes the reader's own;
// nothing stays open.
#pragma once

#include <cstddef>

// The regular file path (relative to the folder open on folder, or
// AT_FDCWD) open for reading under those rules, for a reader that reads
// it a piece at a time and closes it: its descriptor, or -1 where there is
// no such regular file to read.
int open_regular_file(int folder, const char* path);

// The first size bytes at most of the regular file path (relative to the
// folder open on folder, or AT_FDCWD), into text: how many, or -1 where
// there is no such regular file to read.
long read_small_file(int folder, const char* path, char* text, std::size_t size);
