// Starting what opens a file, detached from start: a session of its own
// (closing the terminal or a Ctrl-C there leaves it open), /dev/null as
// input and the output file as output and errors, none of start's other
// descriptors (a pipe it held would keep a caller's $(...) waiting), and
// SIGPIPE at its default.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs the file program (as found: no search) with argv in folder ("" for
// start's own). 0 with *pid set, or the errno of the failure.
int spawn_detached(const std::string& program, const std::vector<std::string>& argv, int output,
                   const std::string& folder, pid_t* pid);
