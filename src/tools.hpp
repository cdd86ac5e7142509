// The tools, one row each: rururid writes the month sheet, rururid-print
// the month's page to print.
#pragma once

#include "page.hpp"
#include "run.hpp"
#include "sheet.hpp"

// The most bytes any tool writes, for the run's buffer.
inline constexpr int tool_max_bytes = page_max_bytes > sheet_max_bytes ? page_max_bytes : sheet_max_bytes;

extern const tool sheet_tool;  // rururid
extern const tool page_tool;   // rururid-print
