// The desktop's associations of file types with applications, read from
// the same mimeapps.list files and caches that GIO and xdg-mime read,
// without running anything.
#pragma once

#include <string>
#include <vector>

// The data folders: XDG_DATA_HOME (or ~/.local/share), then XDG_DATA_DIRS
// (or /usr/local/share:/usr/share).
std::vector<std::string> data_folders();

// The Exec line of the installed desktop entry id (not hidden), or "".
std::string desktop_entry_exec(const std::string& id);

// The id of the desktop's default application for type: the first
// installed one of the mimeapps.list files' default applications (the
// current desktop's lists first, then the user's, the system's and the
// data folders'), else of their added associations and the data folders'
// mimeinfo.cache; "" when there is none.
std::string default_application(const std::string& type);
