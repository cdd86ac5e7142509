// The files the tools write and the commands that open them, in one place.
#pragma once

// In the current folder, replacing any earlier one: rururid's sheet and
// rururid-print's page.
#define RURURID_CALENDAR_FILE "nolt.csv"
#define RURURID_PAGE_FILE "nolt.pdf"
inline constexpr const char calendar_file_name[] = RURURID_CALENDAR_FILE;
inline constexpr const char page_file_name[] = RURURID_PAGE_FILE;

// Handed to the command interpreter once the file is written.
inline constexpr const char open_command[] = "start " RURURID_CALENDAR_FILE;
inline constexpr const char open_page_command[] = "start " RURURID_PAGE_FILE;
