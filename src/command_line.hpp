// The command line of the tool, rururid [year month], and the flow of a
// run: arguments, layout, store, open.
#pragma once

#include <cstdint>

// Reads text the way the tool has always read its arguments: leading white
// space, one optional sign, then decimal digits up to the first other
// character, accumulated modulo 2^32 (so "4294967300" reads as 4). Text
// without leading digits reads as 0. Any text; result -2^31..2^31-1.
std::int32_t parse_decimal(const char* text);

// The whole run: picks the month from the arguments or the local clock,
// writes the sheet, opens it. Returns the exit status: -1 after the usage
// text, 1 when the file could not be written, else that of the opening step.
int run_tool(int argc, char** argv);
