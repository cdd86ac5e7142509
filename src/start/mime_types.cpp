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

// The database, read once for the data folders as they are set, and
// searched as text: a lookup costs less than making pairs of the
// thousands of lines.
struct mime_database {
    std::vector<std::string> folders;
    std::string globs;  // "weight:type:pattern[:flags]" a line (globs2), or "type:pattern" (globs)
    std::string aliases;
    std::string subclasses;
};

const mime_database& mime() {
    static mime_database database;
    static bool read = false;
    std::vector<std::string> folders = data_folders();
    if (!read || folders != database.folders) {
        database.globs = read_mime_lines(folders, "globs2", "globs");
        database.aliases = read_mime_lines(folders, "aliases");
        database.subclasses = read_mime_lines(folders, "subclasses");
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
    std::vector<std::string> canonical = second_words(database.aliases, type);
    return canonical.empty() ? type : canonical.front();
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

// The glob as it counts: a pattern given again for its type keeps the
// weight and case of its first line.
glob first_of(const std::string& globs, const glob& g) {
    const std::string key = std::string(g.type) + ":" + std::string(g.pattern);
    for (std::size_t at = globs.find(key); at != std::string::npos; at = globs.find(key, at + 1)) {
        const std::size_t begin = globs.rfind('\n', at) + 1;
        const std::size_t end = globs.find('\n', at);
        glob first;
        if (read_glob(std::string_view(globs).substr(begin, end - begin), &first) && first.type == g.type &&
            first.pattern == g.pattern) {
            return first;
        }
    }
    return g;
}

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::string type_of_name(const std::string& name) {
    const std::string& text = mime().globs;
    const std::string base = base_of(name);
    std::string lower = base;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // One look at every line: the whole names and endings that match the
    // name in lower case or as written, and the other patterns for later.
    std::vector<glob> whole[2], endings[2], patterns;
    for (std::size_t begin = 1; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        glob g;
        if (read_glob(std::string_view(text).substr(begin, end - begin), &g)) {
            for (const int as_written : {0, 1}) {
                const std::string& tried = as_written != 0 ? base : lower;
                if ((g.kind == glob_kind::literal && g.pattern == tried) ||
                    (g.kind == glob_kind::ending && ends_with(tried, g.pattern.substr(1)))) {
                    (g.kind == glob_kind::literal ? whole : endings)[as_written].push_back(first_of(text, g));
                }
            }
            if (g.kind == glob_kind::pattern) {
                patterns.push_back(g);
            }
        }
        begin = end + 1;
    }
    // Each kind is tried on the name in lower case with the patterns where
    // case does not count, then as written with all of them: a whole name
    // first, then the longest ending (as a tree of endings finds it), then
    // any other pattern where fewer than two matched so far.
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
    for (const int as_written : {0, 1}) {
        if (matched.size() >= 2) {
            break;
        }
        const std::string& tried = as_written != 0 ? base : lower;
        for (const glob& g : patterns) {
            if (fnmatch(std::string(g.pattern).c_str(), tried.c_str(), 0) != 0) {
                continue;
            }
            const glob counted = first_of(text, g);
            if (as_written != 0 || !counted.case_sensitive) {
                matched.push_back(counted);
            }
        }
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
        for (const std::string& parent : second_words(database.subclasses, types[i])) {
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
    for (std::size_t i = 0; i < types.size(); ++i) {
        names.emplace_back(types[i], i);
    }
    const std::string& aliases = mime().aliases;
    for (std::size_t begin = 1; begin < aliases.size();) {
        const std::size_t end = aliases.find('\n', begin);
        const std::size_t space = aliases.find(' ', begin);
        if (space < end) {
            const std::string canonical = aliases.substr(space + 1, end - space - 1);
            const auto found = std::find(types.begin(), types.end(), canonical);
            if (found != types.end()) {
                names.emplace_back(aliases.substr(begin, space - begin),
                                   static_cast<std::size_t>(found - types.begin()));
            }
        }
        begin = end + 1;
    }
    return names;
}
