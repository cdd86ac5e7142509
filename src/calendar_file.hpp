// The file the tool writes and the command that opens it, in one place.
#pragma once

// In the current folder, replacing any earlier one.
#define RURURID_CALENDAR_FILE "nolt.csv"
inline constexpr const char calendar_file_name[] = RURURID_CALENDAR_FILE;

// Handed to the command interpreter once the file is written.
inline constexpr const char open_command[] = "start " RURURID_CALENDAR_FILE;
