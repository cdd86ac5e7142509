// The desktop's entries for applications, read by hand where GIO is not
// there to read them, as the Desktop Entry Specification writes them.
#pragma once

#include <string>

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

// The name with the current folder in front when it is relative; "" when
// the folder cannot be told or the whole is longer than a path may be.
std::string absolute(const std::string& name);
