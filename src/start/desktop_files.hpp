// The desktop's files as one run of start reads them: the folders that the
// environment names, and each file read at most once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop_entries.hpp"

struct desktop_files {
    std::vector<std::string> config_folders;                  // mimeapps.list alone
    std::vector<std::string> data_folders;                    // their applications folders hold the entries
    std::vector<std::string> desktops;                        // the current desktop's names, in lower case
    std::map<std::string, std::optional<std::string>> texts;  // by path, none where there is no file
    std::map<std::string, std::string> files;                 // entry id in a folder ("folder\nid"): its file
    std::map<std::string, desktop_entry> entries;             // by file, as loaded
};

// The data folders, as GIO and shared-mime-info have them: XDG_DATA_HOME
// (or ~/.local/share), then XDG_DATA_DIRS (or /usr/local/share and
// /usr/share). Full paths only: a relative one would be read from the
// folder start runs in, which may be anybody's.
std::vector<std::string> data_folders();

// The desktop that the environment names, nothing read yet: the data
// folders, the configuration folders (XDG_CONFIG_HOME or ~/.config, then
// XDG_CONFIG_DIRS or /etc/xdg) and the names in XDG_CURRENT_DESKTOP that
// GIO takes (letters, digits, - and _).
desktop_files desktop_of_environment();

// The text of the regular file at path, read on first use; nullptr where
// there is none, it is no regular file (a FIFO is never waited on) or it
// is larger than any such file.
const std::string* file_text(desktop_files* desktop, const std::string& path);
