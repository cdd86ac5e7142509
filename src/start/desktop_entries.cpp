#include "desktop_entries.hpp"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "associations.hpp"

namespace {

// The key and the value of a line "Key = value" (blanks around '=' are
// allowed); false for a line that is no such pair.
bool key_and_value(const char* line, std::string* key, std::string* value) {
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) {
        return false;
    }
    key->assign(line, static_cast<std::size_t>(equals - line));
    key->erase(key->find_last_not_of(" \t") + 1);
    const char* begin = equals + 1;
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    value->assign(begin);
    return true;
}

}  // namespace

desktop_entry read_desktop_entry(const std::string& id) {
    desktop_entry entry;
    if (id.empty() || id.find('/') != std::string::npos) {
        return entry;
    }
    for (const std::string& folder : data_folders()) {
        std::string path = folder;
        path += "/applications/";
        path += id;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        entry.found = true;
        entry.fields.location = path;
        char line[8192];
        bool in_entry = false;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            line[std::strcspn(line, "\r\n")] = '\0';
            std::string key;
            std::string value;
            if (line[0] == '[') {
                in_entry = std::strcmp(line, "[Desktop Entry]") == 0;
            } else if (in_entry && line[0] != '#' && key_and_value(line, &key, &value)) {
                if (key == "Exec") {
                    entry.exec = unescape_entry_string(value);
                } else if (key == "Name") {
                    entry.fields.name = unescape_entry_string(value);
                } else if (key == "Icon") {
                    entry.fields.icon = unescape_entry_string(value);
                } else if (key == "Hidden") {
                    entry.hidden = value == "true";
                }
            }
        }
        (void)std::fclose(file);
        return entry;
    }
    return entry;
}

bool entry_command(const desktop_entry& entry, const std::string& file, std::vector<std::string>* words) {
    return entry.found && !entry.hidden &&
           split_shell_words(expand_exec(entry.exec, entry.fields, file), words);
}

std::string absolute(const std::string& name) {
    if (name[0] == '/') {
        return name.size() < PATH_MAX ? name : "";
    }
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return "";
    }
    std::string full = std::string(folder) + "/" + name;
    return full.size() < PATH_MAX ? full : "";
}
