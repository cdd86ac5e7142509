// A desktop entry as start needs it: from GIO where it is there, else from
// its file (entry_file.cpp), for the application an opener names.
#pragma once

#include <string>

#include "exec_line.hpp"

struct desktop_entry {
    std::string id;              // as the desktop names it: name.desktop
    std::string exec;            // its Exec, the string's escapes undone: "" for nothing to run
    std::string working_folder;  // its Path, "" for none
    bool terminal = false;       // Terminal=true: to be run in the desktop's terminal
    bool activated = false;      // DBusActivatable=true: D-Bus may start it
    bool hidden = false;         // Hidden=true: only the search for LibreOffice goes by it
    entry_fields fields;         // what its field codes stand for (%c, %i, %k)
};

// The words that entry runs for file: its command with the field codes
// filled in, split as a shell splits it; false for an entry with no
// command or one that does not split.
inline bool entry_command(const desktop_entry& entry, const std::string& file,
                          std::vector<std::string>* words) {
    return !entry.exec.empty() && split_shell_words(expand_exec(entry.exec, entry.fields, file), words);
}

// An icon as GIO hands it to %i: a themed icon named with its file's
// ending loses it.
inline std::string icon_of(std::string icon) {
    const std::size_t dot = icon.rfind('.');
    const std::string ending = dot != std::string::npos ? icon.substr(dot) : "";
    if ((ending == ".png" || ending == ".xpm" || ending == ".svg") && icon[0] != '/') {
        icon.erase(dot);
    }
    return icon;
}
