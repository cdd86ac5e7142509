// The desktop's entries for applications, read by hand where GIO is not
// there to read them, as desktop entry files are written.
#pragma once

#include <string>
#include <vector>

#include "exec_line.hpp"

struct desktop_entry {
    bool found = false;   // an entry of that id is installed; the first one found hides the others
    bool hidden = false;  // Hidden=true: as good as not installed
    std::string exec;     // its Exec, the string's escapes undone
    entry_fields fields;  // what its field codes stand for
};

// The entry id (such as libreoffice-calc.desktop) from the applications
// folders of the data folders, the first that has it.
desktop_entry read_desktop_entry(const std::string& id);

// The words entry runs for file, as GIO fills in and splits its command;
// false for an entry that is missing or hidden, or a command that does not
// split.
bool entry_command(const desktop_entry& entry, const std::string& file, std::vector<std::string>* words);

// The name with the current folder in front when it is relative; "" when
// the folder cannot be told or the whole is longer than a path may be.
std::string absolute(const std::string& name);
