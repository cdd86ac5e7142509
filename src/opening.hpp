// Opening the written sheet with the application the desktop associates
// with .csv files.
#pragma once

// Hands "start nolt.csv" to the command interpreter, waits for it and
// returns its exit status: 0..255 from a normal exit, 128 + the signal
// number when it was killed, -1 when no interpreter could be run.
// program_path is argv[0], or null.
int open_calendar_file(const char* program_path);

// Makes a write to a closed pipe fail as an error that the tool reports,
// rather than end the tool by a signal. Called before anything is written.
void ignore_broken_pipes();
