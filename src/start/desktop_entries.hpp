// The desktop's entries for applications, found and loaded as GIO loads
// them: an entry that GIO would not load (not an application, its TryExec
// or its command's program missing, a file GLib refuses) is not there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exec_line.hpp"

struct desktop_entry {
    bool loaded = false;         // false: no entry of that id loads from that folder
    bool hidden = false;         // Hidden=true: only the search for LibreOffice goes by it
    bool terminal = false;       // Terminal=true: to be run in the desktop's terminal
    bool activated = false;      // DBusActivatable=true under an id that D-Bus takes for a name
    bool has_exec = false;       // an Exec GLib reads: without it there is nothing to run
    std::string exec;            // its Exec, the string's escapes undone
    std::string program_word;    // the Exec's first word
    std::string program;         // where that program is, found once
    std::string working_folder;  // its Path, "" for none
    entry_fields fields;         // what its field codes stand for
};

struct desktop_files;

// The file that the entry id names in an applications folder (its
// subfolders give ids such as kde4-foo.desktop for kde4/foo.desktop), or
// "" for none; whatever loads from it.
std::string entry_file(desktop_files* desktop, const std::string& folder, const std::string& id);

// The entry id as loaded from the applications folder of the data folder
// of that index; an entry that is not loaded where it does not load.
const desktop_entry& load_entry(desktop_files* desktop, std::size_t data_folder, const std::string& id);

// The entry id from the first data folder it loads from, as
// g_desktop_app_info_new finds it (but hidden ones too); nullptr for none.
const desktop_entry* entry_by_id(desktop_files* desktop, const std::string& id);

// The words that entry runs for file: its command with the field codes
// filled in, split as a shell splits it; false for an entry with no
// command or one that does not split.
bool entry_command(const desktop_entry& entry, const std::string& file, std::vector<std::string>* words);

// True for a name that D-Bus takes for an application's (org.example.App):
// two or more dot-separated elements of letters, digits, - and _, none
// beginning with a digit.
bool is_bus_name(const std::string& name);
