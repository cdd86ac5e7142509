// The tools, one row each: rururid writes the month sheet.
#pragma once

#include "run.hpp"
#include "sheet.hpp"

// The most bytes any tool writes, for the run's buffer.
inline constexpr int tool_max_bytes = sheet_max_bytes;

extern const tool sheet_tool;  // rururid
