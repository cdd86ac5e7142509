// A child's wait status as the exit status that a shell gives it. Pure C,
// for the tool (the interpreter's status from system) and for start (an
// application's).
#pragma once

// 0..255 from a normal exit, 128 + the signal's number for a child killed
// by one; any other status as it is.
int exit_status_of(int wait_status);
