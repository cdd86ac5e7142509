// The run of a tool: the month from the command line or the local clock,
// the file's bytes, the store, the opening. The tools are rows of one
// table (tools.hpp) and differ only in what they write.
#pragma once

#include <cstdint>

#include "calendar.hpp"

// Reads text the way the tool has always read its arguments: leading white
// space, one optional sign, then decimal digits up to the first other
// character, accumulated modulo 2^32 (so "4294967300" reads as 4). Text
// without leading digits reads as 0. Any text; result -2^31..2^31-1.
std::int32_t parse_decimal(const char* text);

struct tool {
    const char* name;          // as messages name it
    const char* usage;         // shown for any other command line
    const char* file_name;     // written in the current folder, replacing any earlier one
    const char* open_command;  // handed to the command interpreter once the file is written
    // The file's bytes for month 1..12 of year 0..9999 into buffer, which
    // holds tool_max_bytes; returns their number, or -1 where they would
    // not fit.
    int (*lay_out)(char* buffer, int year, int month, month_layout layout);
    bool waits_for_libreoffice;  // writes nothing while LibreOffice shows the file
};

// The whole run of which: picks the month from the arguments or the local
// clock, writes the file, opens it. Returns the exit status: -1 after the
// usage text, 1 when the file could not be written, else that of the
// opening step.
int run_tool(const tool& which, int argc, char** argv);
