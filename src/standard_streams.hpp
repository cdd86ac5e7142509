// A program started with standard input, output or error closed would hand
// that number to the first file it opens, and what it or its children
// print would land in that file.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
void open_standard_streams();
