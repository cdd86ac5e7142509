// shared-mime-info's mime.cache files, the database compiled for lookups,
// mapped and read as GIO reads them: where any data folder has one, GIO
// goes by the caches alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One cache's bytes: big-endian 32-bit counts and offsets into itself.
struct mime_cache {
    std::string_view bytes;
};

// The caches of the data folders' mime folders that GIO takes (version 1.1
// to 1.3), first folders first, mapped for the life of the process.
std::vector<mime_cache> map_mime_caches(const std::vector<std::string>& folders);

// The type of a file's name (no folder) by the caches' globs: a whole name
// in lower case (where case does not count), then as written; else the
// longest ending of each of those, then the other patterns, while fewer
// than two matched; the heaviest first. "" for a name that none matches.
std::string cache_type_of_name(const std::vector<mime_cache>& caches, const std::string& name);

// The type that alias stands for, "" where it is no alias.
std::string cache_unalias(const std::vector<mime_cache>& caches, const std::string& alias);

// The types that type is a kind of, as the caches list them.
std::vector<std::string> cache_parents(const std::vector<mime_cache>& caches, const std::string& type);

// Calls visit for each alias of the caches with the type it stands for.
void each_cache_alias(const std::vector<mime_cache>& caches,
                      const std::function<void(std::string_view alias, std::string_view type)>& visit);
