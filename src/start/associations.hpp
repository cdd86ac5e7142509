// The desktop's application for a file type, chosen as
// g_app_info_get_default_for_type chooses it, from the mimeapps.list
// files, defaults.list and mimeinfo.cache files of the configuration and
// data folders.
#pragma once

#include <string>

#include "desktop_entries.hpp"

struct desktop_files;

struct desktop_choice {
    std::string id;                        // "" when there is none
    const desktop_entry* entry = nullptr;  // as loaded
};

// For the type and then each type it is a kind of: the default
// applications that the folders' lists give it (the current desktop's
// lists first), then their added associations and the data folders'
// caches, less the removed ones, each counted in the first folder that
// has an entry of its id; the first of these that loads (from the first
// data folder it loads from) is the choice. Aliases count as their type.
desktop_choice default_application(desktop_files* desktop, const std::string& type);
