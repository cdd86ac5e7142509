#include "associations.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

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

// The lines of section in an INI-style file: key=value pairs, by key.
// Returns the values of key in section, split at ';'.
std::vector<std::string> values_of(const std::string& path, const char* section, const std::string& key) {
    std::vector<std::string> values;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return values;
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
        if (!in_section || equals == nullptr) {
            continue;
        }
        std::string name(line, static_cast<std::size_t>(equals - line));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != key) {
            continue;
        }
        std::string list = equals + 1;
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
    }
    (void)std::fclose(file);
    return values;
}

// The mimeapps.list files in the order the desktops read them: the user's
// configuration, the system's, then the data folders, each folder's
// desktop-specific lists before its plain one.
std::vector<std::string> mimeapps_lists() {
    std::vector<std::string> desktops;
    for (std::string desktop : split_list(setting("XDG_CURRENT_DESKTOP", ""))) {
        for (char& c : desktop) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!desktop.empty()) {
            desktops.push_back(desktop);
        }
    }
    std::vector<std::string> folders;
    const std::string config_home = home_folder("XDG_CONFIG_HOME", "/.config");
    if (!config_home.empty()) {
        folders.push_back(config_home);
    }
    for (const std::string& folder : absolute_entries(setting("XDG_CONFIG_DIRS", "/etc/xdg"))) {
        folders.push_back(folder);
    }
    for (const std::string& folder : data_folders()) {
        folders.push_back(folder + "/applications");
    }
    std::vector<std::string> lists;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops) {
            std::string list = folder;
            list += '/';
            list += desktop;
            list += "-mimeapps.list";
            lists.push_back(list);
        }
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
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

std::string desktop_entry_exec(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos) {
        return "";
    }
    for (const std::string& folder : data_folders()) {
        std::string path = folder;
        path += "/applications/";
        path += id;
        std::FILE* entry = std::fopen(path.c_str(), "r");
        if (entry == nullptr) {
            continue;
        }
        char line[8192];
        bool in_entry = false;
        bool hidden = false;
        std::string exec;
        while (std::fgets(line, sizeof line, entry) != nullptr) {
            line[std::strcspn(line, "\r\n")] = '\0';
            if (line[0] == '[') {
                in_entry = std::strcmp(line, "[Desktop Entry]") == 0;
            } else if (in_entry && std::strncmp(line, "Exec=", 5) == 0) {
                exec = line + 5;
            } else if (in_entry && std::strcmp(line, "Hidden=true") == 0) {
                hidden = true;
            }
        }
        (void)std::fclose(entry);
        // The first entry of that id hides the later ones, even when hidden.
        return hidden ? "" : exec;
    }
    return "";
}

std::string default_application(const std::string& type) {
    const std::vector<std::string> lists = mimeapps_lists();
    for (const std::string& list : lists) {
        for (const std::string& id : values_of(list, "[Default Applications]", type)) {
            if (!desktop_entry_exec(id).empty()) {
                return id;
            }
        }
    }
    std::set<std::string> removed;
    for (const std::string& list : lists) {
        for (const std::string& id : values_of(list, "[Removed Associations]", type)) {
            removed.insert(id);
        }
        for (const std::string& id : values_of(list, "[Added Associations]", type)) {
            if (removed.count(id) == 0 && !desktop_entry_exec(id).empty()) {
                return id;
            }
        }
    }
    for (const std::string& folder : data_folders()) {
        for (const std::string& id :
             values_of(folder + "/applications/mimeinfo.cache", "[MIME Cache]", type)) {
            if (removed.count(id) == 0 && !desktop_entry_exec(id).empty()) {
                return id;
            }
        }
    }
    return "";
}
