// A desktop entry read from its file, where GIO is not there to read it:
// for the application that an opener names, so that LibreOffice and the
// editors still get their options. What the opener itself would run is
// read as the opener reads it: the data folders' applications folders, a
// dash of the id standing for a subfolder once, the keys of the [Desktop
// Entry] group.
#pragma once

#include <string>

#include "desktop_entry.hpp"

// The entry id (name.desktop) from the first data folder that has it, into
// entry; false for none, or for a file that holds no [Desktop Entry] of an
// application.
bool entry_from_file(const std::string& id, desktop_entry* entry);
