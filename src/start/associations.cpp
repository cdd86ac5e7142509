#include "associations.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "desktop_entries.hpp"
#include "openers.hpp"

namespace {

std::string setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

std::string home_folder(const char* variable, const char* under_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + under_home : "";
}

std::vector<std::string> absolute_entries(const std::string& list) {
    std::vector<std::string> folders;
    for (const std::string& folder : split_list(list)) {
        if (!folder.empty() && folder[0] == '/') {
            folders.push_back(folder);
        }
    }
    return folders;
}

// The keys of section in an INI-style file with their values, split at
// ';', blanks around each and around '=' dropped; a section or a key given
// twice counts once, with the later values.
std::vector<std::pair<std::string, std::vector<std::string>>> sections_of(const std::string& path,
                                                                          const char* section) {
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return keys;
    }
    char line[8192];
    bool in_section = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '[') {
            in_section = std::strcmp(line, section) == 0;
            continue;
        }
        const char* equals = std::strchr(line, '=');
        if (!in_section || equals == nullptr || line[0] == '#') {
            continue;
        }
        std::string name(line, static_cast<std::size_t>(equals - line));
        name.erase(name.find_last_not_of(" \t") + 1);
        std::vector<std::string> values;
        const std::string list = equals + 1;
        for (std::size_t begin = 0; begin < list.size();) {
            std::size_t end = list.find(';', begin);
            end = end == std::string::npos ? list.size() : end;
            std::string id = list.substr(begin, end - begin);
            id.erase(0, id.find_first_not_of(" \t"));
            id.erase(id.find_last_not_of(" \t") + 1);
            if (!id.empty()) {
                values.push_back(id);
            }
            begin = end + 1;
        }
        // As GLib's key files read: a key given again overrides the first.
        const auto earlier =
            std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return key.first == name; });
        if (earlier != keys.end()) {
            earlier->second = values;
        } else {
            keys.emplace_back(name, values);
        }
    }
    (void)std::fclose(file);
    return keys;
}

// A folder that holds mimeapps.list files, as GIO walks them: the user's
// configuration, the system's, then the data folders' applications, whose
// mimeinfo.cache says what their entries open.
struct association_folder {
    std::string folder;
    bool applications;
};

std::vector<association_folder> association_folders() {
    std::vector<association_folder> folders;
    const std::string config_home = home_folder("XDG_CONFIG_HOME", "/.config");
    if (!config_home.empty()) {
        folders.push_back({config_home, false});
    }
    for (const std::string& folder : absolute_entries(setting("XDG_CONFIG_DIRS", "/etc/xdg"))) {
        folders.push_back({folder, false});
    }
    for (const std::string& folder : data_folders()) {
        folders.push_back({folder + "/applications", true});
    }
    return folders;
}

// A folder's mimeapps.list files, the current desktop's before the plain one.
std::vector<std::string> mimeapps_lists(const std::string& folder) {
    std::vector<std::string> lists;
    for (std::string desktop : split_list(setting("XDG_CURRENT_DESKTOP", ""))) {
        for (char& c : desktop) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!desktop.empty()) {
            std::string list = folder;
            list += "/";
            list += desktop;
            list += "-mimeapps.list";
            lists.push_back(list);
        }
    }
    lists.push_back(folder + "/mimeapps.list");
    return lists;
}

// The text of shared-mime-info's file name ("alias type" or "type parent"
// a line) in the data folders' mime folders, first ones first, each line
// after a new line, so that a line is found by "\nWORD ".
std::string read_mime_lines(const std::vector<std::string>& folders, const char* name) {
    std::string text = "\n";
    for (const std::string& folder : folders) {
        std::string path = folder;
        path += "/mime/";
        path += name;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        char block[8192];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            text.append(block, got);
        }
        (void)std::fclose(file);
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

// The aliases and the subclasses, read once for the data folders as they
// are set, and searched as text: a lookup costs less than making pairs of
// the thousands of lines.
struct mime_database {
    std::vector<std::string> folders;
    std::string aliases;
    std::string subclasses;
};

const mime_database& mime() {
    static mime_database database;
    static bool read = false;
    std::vector<std::string> folders = data_folders();
    if (!read || folders != database.folders) {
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
    std::string key = "\n";
    key += first;
    key += ' ';
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t begin = at + key.size();
        const std::size_t end = text.find_first_of(" \t\r\n", begin);
        if (end > begin) {
            found.push_back(text.substr(begin, end - begin));
        }
    }
    return found;
}

// True when the entry id is installed and not hidden.
bool installed(const std::string& id) {
    const desktop_entry entry = read_desktop_entry(id);
    return entry.found && !entry.hidden && !entry.exec.empty();
}

}  // namespace

std::vector<std::string> data_folders() {
    std::vector<std::string> folders;
    const std::string data_home = home_folder("XDG_DATA_HOME", "/.local/share");
    if (!data_home.empty()) {
        folders.push_back(data_home);
    }
    for (const std::string& folder :
         absolute_entries(setting("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) {
        folders.push_back(folder);
    }
    return folders;
}

namespace {

std::string canonical_in(const mime_database& database, const std::string& type) {
    std::vector<std::string> canonical = second_words(database.aliases, type);
    return canonical.empty() ? type : canonical.front();
}

}  // namespace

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

std::string default_application(const std::string& type) {
    const std::vector<association_folder> folders = association_folders();
    // The ids a section of a list gives for type, its aliases included.
    const mime_database& database = mime();
    const auto ids_for = [&database](const std::string& list, const char* section,
                                     const std::string& wanted) {
        std::vector<std::string> ids;
        for (const auto& [key, values] : sections_of(list, section)) {
            if (canonical_in(database, key) == wanted) {
                ids.insert(ids.end(), values.begin(), values.end());
            }
        }
        return ids;
    };
    std::set<std::string> removed;
    for (const std::string& wanted : type_and_parents(type)) {
        for (const association_folder& folder : folders) {
            for (const std::string& list : mimeapps_lists(folder.folder)) {
                for (const std::string& id : ids_for(list, "[Default Applications]", wanted)) {
                    if (installed(id)) {
                        return id;
                    }
                }
            }
        }
        for (const association_folder& folder : folders) {
            for (const std::string& list : mimeapps_lists(folder.folder)) {
                for (const std::string& id : ids_for(list, "[Removed Associations]", wanted)) {
                    removed.insert(id);
                }
                for (const std::string& id : ids_for(list, "[Added Associations]", wanted)) {
                    if (removed.count(id) == 0 && installed(id)) {
                        return id;
                    }
                }
            }
            if (folder.applications) {
                for (const std::string& id :
                     ids_for(folder.folder + "/mimeinfo.cache", "[MIME Cache]", wanted)) {
                    if (removed.count(id) == 0 && installed(id)) {
                        return id;
                    }
                }
            }
        }
    }
    return "";
}
