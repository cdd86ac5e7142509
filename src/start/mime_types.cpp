#include "mime_types.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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

struct glob {
    int weight;
    std::string type;
    std::string pattern;
    bool case_sensitive;
    glob_kind kind;
};

glob_kind kind_of(const std::string& pattern) {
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

std::vector<glob> globs_of(const std::string& text) {
    std::vector<glob> globs;
    for (std::size_t begin = 1; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = split_list(line, ':');
        // globs2 leads with a weight; the older globs has none (50).
        const bool weighted =
            !fields[0].empty() && std::isdigit(static_cast<unsigned char>(fields[0][0])) != 0;
        const std::size_t type = weighted ? 1 : 0;
        if (fields.size() < type + 2 || fields[type + 1].empty() || fields[type + 1] == "__NOGLOBS__") {
            continue;
        }
        // A pattern given again for its type keeps its first weight and case.
        const std::string& pattern = fields[type + 1];
        if (std::any_of(globs.begin(), globs.end(),
                        [&](const glob& g) { return g.type == fields[type] && g.pattern == pattern; })) {
            continue;
        }
        const bool case_sensitive =
            fields.size() > type + 2 && fields[type + 2].find("cs") != std::string::npos;
        globs.push_back({weighted ? static_cast<int>(std::strtol(fields[0].c_str(), nullptr, 10)) : 50,
                         fields[type], pattern, case_sensitive, kind_of(pattern)});
    }
    return globs;
}

bool ends_with(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::string type_of_name(const std::string& name) {
    const std::vector<glob> globs = globs_of(mime().globs);
    const std::string base = base_of(name);
    std::string lower = base;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Each kind of pattern is tried on the name in lower case with the
    // patterns where case does not count, then on the name as it is with
    // all of them: a whole name first, then the longest ending, then any
    // other pattern where fewer than two matched so far.
    const auto passes = [&](const auto& match) {
        std::vector<const glob*> found;
        for (const bool as_written : {false, true}) {
            if (found.size() >= 2) {
                break;
            }
            const std::string& tried = as_written ? base : lower;
            for (const glob& g : globs) {
                if ((as_written || !g.case_sensitive) && match(g, tried)) {
                    found.push_back(&g);
                }
            }
        }
        return found;
    };
    const std::vector<const glob*> whole = passes([](const glob& g, const std::string& tried) {
        return g.kind == glob_kind::literal && g.pattern == tried;
    });
    if (!whole.empty()) {
        return whole.front()->type;
    }
    // The longest ending of each pass, as a tree of endings finds it.
    std::vector<const glob*> matched;
    for (const bool as_written : {false, true}) {
        if (matched.size() >= 2) {
            break;
        }
        const std::string& tried = as_written ? base : lower;
        std::size_t longest = 0;
        std::vector<const glob*> found;
        for (const glob& g : globs) {
            const std::size_t length = g.pattern.size() - 1;
            if (g.kind != glob_kind::ending || (!as_written && g.case_sensitive) || length < longest ||
                !ends_with(tried, g.pattern.substr(1))) {
                continue;
            }
            if (length > longest) {
                found.clear();
                longest = length;
            }
            found.push_back(&g);
        }
        matched.insert(matched.end(), found.begin(), found.end());
    }
    if (matched.size() < 2) {
        const std::vector<const glob*> patterns = passes([](const glob& g, const std::string& tried) {
            return g.kind == glob_kind::pattern && fnmatch(g.pattern.c_str(), tried.c_str(), 0) == 0;
        });
        matched.insert(matched.end(), patterns.begin(), patterns.end());
    }
    std::stable_sort(matched.begin(), matched.end(),
                     [](const glob* a, const glob* b) { return a->weight > b->weight; });
    return matched.empty() ? "application/octet-stream" : matched.front()->type;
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
