// The desktop's associations of file types with applications, read from
// the same mimeapps.list files and caches that GIO and xdg-mime read,
// without running anything.
#pragma once

#include <string>
#include <vector>

// The data folders: XDG_DATA_HOME (or ~/.local/share), then XDG_DATA_DIRS
// (or /usr/local/share:/usr/share).
std::vector<std::string> data_folders();

// The type as shared-mime-info names it, an alias (text/x-csv) made the
// type it stands for (text/csv).
std::string canonical_type(const std::string& type);

// The type, then every type it is a kind of (text/csv, then text/plain),
// as shared-mime-info's subclasses say, nearest first.
std::vector<std::string> type_and_parents(const std::string& type);

// The id of the desktop's default application for type, as GIO finds it:
// for the type and then each of its parents, the first installed one of
// the mimeapps.list files' default applications (the current desktop's
// lists first, then the user's, the system's and the data folders'), else
// of their added associations and the data folders' mimeinfo.cache, less
// the removed ones; aliases count as their type. "" when there is none.
std::string default_application(const std::string& type);
