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

using type_pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of shared-mime-info's file name ("alias type" or "type
// parent") in the data folders' mime folders, first ones first.
type_pairs read_mime_pairs(const std::vector<std::string>& folders, const char* name) {
    type_pairs pairs;
    for (const std::string& folder : folders) {
        std::FILE* file = std::fopen((folder + "/mime/" + name).c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        // Lines of two words; split by hand, as scanf's conversions cost
        // more than the rest of the lookup.
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            const char* first = line + std::strspn(line, " \t");
            const std::size_t first_length = std::strcspn(first, " \t\r\n");
            const char* second = first + first_length;
            second += std::strspn(second, " \t");
            const std::size_t second_length = std::strcspn(second, " \t\r\n");
            if (first_length > 0 && second_length > 0) {
                pairs.emplace_back(std::string(first, first_length), std::string(second, second_length));
            }
        }
        (void)std::fclose(file);
    }
    return pairs;
}

// The aliases and the subclasses, read once for the data folders as they
// are set (a few hundred lines each, looked up for every type and key).
struct mime_database {
    std::vector<std::string> folders;
    type_pairs aliases;
    type_pairs subclasses;
};

const mime_database& mime() {
    static mime_database database;
    static bool read = false;
    std::vector<std::string> folders = data_folders();
    if (!read || folders != database.folders) {
        database.aliases = read_mime_pairs(folders, "aliases");
        database.subclasses = read_mime_pairs(folders, "subclasses");
        database.folders = std::move(folders);
        read = true;
    }
    return database;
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
    for (const auto& [alias, canonical] : database.aliases) {
        if (alias == type) {
            return canonical;
        }
    }
    return type;
}

}  // namespace

std::string canonical_type(const std::string& type) {
    return canonical_in(mime(), type);
}

std::vector<std::string> type_and_parents(const std::string& type) {
    const mime_database& database = mime();
    std::vector<std::string> types = {canonical_in(database, type)};
    for (std::size_t i = 0; i < types.size(); ++i) {
        for (const auto& [child, parent] : database.subclasses) {
            if (child != types[i]) {
                continue;
            }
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
