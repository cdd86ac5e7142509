// Opening a written file with the application the desktop associates with
// its type, through the command interpreter's start.
#pragma once

// Hands command to the command interpreter, waits for it and returns its
// exit status: 0..255 from a normal exit, 128 + the signal number when it
// was killed. When no interpreter could be started, returns 127 with
// *spawn_error set to the reason (an errno), which is 0 otherwise.
// program_path is argv[0], or null.
int open_with_interpreter(const char* command, const char* program_path, int* spawn_error);
