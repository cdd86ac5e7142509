// File types as shared-mime-info names them, read from the data folders'
// mime folders as GIO reads them: the type of a file's name, what a type's
// aliases stand for, and the types it is a kind of.
#pragma once

#include <string>
#include <vector>

// The type of a file by its name alone, as g_content_type_guess has it
// without the file's bytes: the globs of the mime folders' caches, or of
// mime/globs2 where there are none; a whole name first, then the longest
// ending (*.csv), then any other pattern, the heaviest of these first;
// application/octet-stream for a name that none matches.
std::string type_of_name(const std::string& name);

// The type as shared-mime-info names it, an alias (text/x-csv) made the
// type it stands for (text/csv).
std::string canonical_type(const std::string& type);

// The type, then every type it is a kind of (text/csv, then text/plain),
// as shared-mime-info's subclasses say, nearest first.
std::vector<std::string> type_and_parents(const std::string& type);

// The names a list may give these types by: each of them, then every
// alias of any of them, each with the index of the type it stands for.
std::vector<std::pair<std::string, std::size_t>> names_of(const std::vector<std::string>& types);
