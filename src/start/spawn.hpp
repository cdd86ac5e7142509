// Starting what opens a file, detached from start: a session of its own
// (closing the terminal or a Ctrl-C there leaves it open), /dev/null as
// input and the output file as output and errors, none of start's other
// descriptors (a pipe it held would keep a caller's $(...) waiting), and
// SIGPIPE at its default.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// argv as exec takes it: a pointer to each word, then nullptr; valid while
// argv is.
inline std::vector<char*> words_of(const std::vector<std::string>& argv) {
    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    return words;
}

// Runs the file program (as found: no search) with argv in folder ("" for
// start's own). 0 with *pid set, or the errno of the failure.
int spawn_detached(const std::string& program, const std::vector<std::string>& argv, int output,
                   const std::string& folder, pid_t* pid);
