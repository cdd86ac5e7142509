#include "mime_types.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "desktop_files.hpp"
#include "mime_cache.hpp"
#include "paths.hpp"

namespace {

// The text of a file of the data folders' mime folders (each line after a
// new line, so that "\nWORD " finds a line), first folders first, or of
// fallback in a folder that lacks the file.
std::string read_mime_lines(const std::vector<std::string>& folders, const char* name,
                            const char* fallback = nullptr) {
    std::string text = "\n";
    for (const std::string& folder : folders) {
        for (const char* file : {name, fallback}) {
            if (file == nullptr) {
                continue;
            }
            const int fd = open((folder + "/mime/" + file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            char block[8192];
            ssize_t got = 0;
            while ((got = read(fd, block, sizeof block)) > 0) {
                text.append(block, static_cast<std::size_t>(got));
            }
            (void)close(fd);
            if (text.back() != '\n') {
                text += '\n';
            }
            break;
        }
    }
    return text;
}

// The database, read once for the data folders as they are set: the
// caches where any folder has one, as GIO goes by them alone; else the
// text files, searched as text (a lookup costs less than making pairs of
// the thousands of lines).
struct mime_database {
    std::vector<std::string> folders;
    std::vector<mime_cache> caches;
    std::string globs;  // "weight:type:pattern[:flags]" a line (globs2), or "type:pattern" (globs)
    std::string aliases;
    std::string subclasses;
};

const mime_database& mime() {
    static mime_database database;
    static bool read = false;
    std::vector<std::string> folders = data_folders();
    if (!read || folders != database.folders) {
        database.caches = map_mime_caches(folders);
        const bool text = database.caches.empty();
        database.globs = text ? read_mime_lines(folders, "globs2", "globs") : "";
        database.aliases = text ? read_mime_lines(folders, "aliases") : "";
        database.subclasses = text ? read_mime_lines(folders, "subclasses") : "";
        database.folders = std::move(folders);
        read = true;
    }
    return database;
}

// The second words of the lines of text whose first word is first, in order.
std::vector<std::string> second_words(const std::string& text, const std::string& first) {
    std::vector<std::string> found;
    const std::string key = "\n" + first + " ";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t begin = at + key.size();
        const std::size_t end = text.find_first_of(" \t\r\n", begin);
        if (end > begin) {
            found.push_back(text.substr(begin, end - begin));
        }
    }
    return found;
}

std::string canonical_in(const mime_database& database, const std::string& type) {
    if (!database.caches.empty()) {
        std::string canonical = cache_unalias(database.caches, type);
        return canonical.empty() ? type : canonical;
    }
    std::vector<std::string> canonical = second_words(database.aliases, type);
    return canonical.empty() ? type : canonical.front();
}

std::vector<std::string> parents_in(const mime_database& database, const std::string& type) {
    return database.caches.empty() ? second_words(database.subclasses, type)
                                   : cache_parents(database.caches, type);
}

// How a pattern matches: a whole name, an ending after '*', or anything
// else fnmatch takes.
enum class glob_kind : unsigned char { literal, ending, pattern };

// One line of the globs, read in place.
struct glob {
    std::string_view type;
    std::string_view pattern;
    int weight = 50;
    bool case_sensitive = false;
    glob_kind kind = glob_kind::literal;
};

glob_kind kind_of(std::string_view pattern) {
    bool ending = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' && i == 0) {
            ending = true;
        } else if (c == '\\' || c == '[' || c == '?' || c == '*') {
            return glob_kind::pattern;
        }
    }
    return ending ? glob_kind::ending : glob_kind::literal;
}

// The line "weight:type:pattern[:flags]" (globs2) or "type:pattern"
// (globs, weight 50); false for a comment or a line that is no glob.
bool read_glob(std::string_view line, glob* g) {
    if (line.empty() || line[0] == '#') {
        return false;
    }
    // globs2 leads with a weight.
    if (std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        g->weight = 0;
        for (std::size_t i = 0; i < colon && std::isdigit(static_cast<unsigned char>(line[i])) != 0; ++i) {
            g->weight = g->weight * 10 + (line[i] - '0');
        }
        line.remove_prefix(colon + 1);
    }
    const std::size_t type_end = line.find(':');
    if (type_end == std::string_view::npos) {
        return false;
    }
    g->type = line.substr(0, type_end);
    line.remove_prefix(type_end + 1);
    const std::size_t pattern_end = line.find(':');
    g->pattern = line.substr(0, pattern_end);
    g->case_sensitive = pattern_end != std::string_view::npos &&
                        line.substr(pattern_end).find("cs") != std::string_view::npos;
    g->kind = kind_of(g->pattern);
    return !g->pattern.empty() && g->pattern != "__NOGLOBS__";
}

// Appends g unless an earlier line gave its pattern for its type: a
// pattern given again keeps the weight and case of its first line.
void add_first(std::vector<glob>* list, const glob& g) {
    for (const glob& earlier : *list) {
        if (earlier.type == g.type && earlier.pattern == g.pattern) {
            return;
        }
    }
    list->push_back(g);
}

// Calls visit for each glob line of the globs' text, in order.
template <typename Visit>
void each_glob(const std::string& text, const Visit& visit) {
    for (std::size_t begin = 1; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        glob g;
        if (read_glob(std::string_view(text).substr(begin, end - begin), &g)) {
            visit(g);
        }
        begin = end + 1;
    }
}

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::string type_of_name(const std::string& name) {
    const mime_database& database = mime();
    const std::string base = base_of(name);
    if (!database.caches.empty()) {
        const std::string type = cache_type_of_name(database.caches, base);
        return type.empty() ? "application/octet-stream" : type;
    }
    const std::string& text = database.globs;
    std::string lower = base;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string* const tried[] = {&lower, &base};
    // A whole name, then the longest ending (as a tree of endings finds
    // it), each on the name in lower case with the patterns where case
    // does not count, then as written with all of them; then any other
    // pattern where fewer than two matched so far. One look at every line
    // finds the whole names and endings that match.
    std::vector<glob> whole[2];
    std::vector<glob> endings[2];
    each_glob(text, [&](glob g) {
        for (const int as_written : {0, 1}) {
            const std::string& candidate = *tried[as_written];
            const bool matches =
                g.pattern[0] == '*' ? ends_with(candidate, g.pattern.substr(1)) : g.pattern == candidate;
            if (matches) {
                g.kind = kind_of(g.pattern);
                if (g.kind != glob_kind::pattern) {
                    add_first(&(g.kind == glob_kind::literal ? whole : endings)[as_written], g);
                }
            }
        }
    });
    for (const int as_written : {0, 1}) {
        for (const glob& g : whole[as_written]) {
            if (as_written != 0 || !g.case_sensitive) {
                return std::string(g.type);
            }
        }
    }
    std::vector<glob> matched;
    for (const int as_written : {0, 1}) {
        if (matched.size() >= 2) {
            break;
        }
        std::size_t longest = 0;
        std::vector<glob> found;
        for (const glob& g : endings[as_written]) {
            if ((as_written == 0 && g.case_sensitive) || g.pattern.size() < longest) {
                continue;
            }
            if (g.pattern.size() > longest) {
                found.clear();
                longest = g.pattern.size();
            }
            found.push_back(g);
        }
        matched.insert(matched.end(), found.begin(), found.end());
    }
    // The other patterns on the name as written alone, whatever their case.
    if (matched.size() < 2) {
        std::vector<glob> found;
        each_glob(text, [&](const glob& g) {
            if (kind_of(g.pattern) == glob_kind::pattern &&
                fnmatch(std::string(g.pattern).c_str(), base.c_str(), 0) == 0) {
                add_first(&found, g);
            }
        });
        matched.insert(matched.end(), found.begin(), found.end());
    }
    std::stable_sort(matched.begin(), matched.end(),
                     [](const glob& a, const glob& b) { return a.weight > b.weight; });
    return matched.empty() ? "application/octet-stream" : std::string(matched.front().type);
}

std::string canonical_type(const std::string& type) {
    return canonical_in(mime(), type);
}

std::vector<std::string> type_and_parents(const std::string& type) {
    const mime_database& database = mime();
    std::vector<std::string> types = {canonical_in(database, type)};
    for (std::size_t i = 0; i < types.size(); ++i) {
        for (const std::string& parent : parents_in(database, types[i])) {
            std::string canonical = canonical_in(database, parent);
            if (std::find(types.begin(), types.end(), canonical) == types.end()) {
                types.push_back(std::move(canonical));
            }
        }
    }
    return types;
}

std::vector<std::pair<std::string, std::size_t>> names_of(const std::vector<std::string>& types) {
    std::vector<std::pair<std::string, std::size_t>> names;
    names.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        names.emplace_back(types[i], i);
    }
    const auto add_alias = [&](std::string_view alias, std::string_view canonical) {
        const auto found = std::find(types.begin(), types.end(), canonical);
        if (found != types.end()) {
            names.emplace_back(alias, static_cast<std::size_t>(found - types.begin()));
        }
    };
    const mime_database& database = mime();
    if (!database.caches.empty()) {
        each_cache_alias(database.caches, add_alias);
        return names;
    }
    const std::string& aliases = database.aliases;
    for (std::size_t begin = 1; begin < aliases.size();) {
        const std::size_t end = aliases.find('\n', begin);
        const std::size_t space = aliases.find(' ', begin);
        if (space < end) {
            add_alias(std::string_view(aliases).substr(begin, space - begin),
                      std::string_view(aliases).substr(space + 1, end - space - 1));
        }
        begin = end + 1;
    }
    return names;
}
