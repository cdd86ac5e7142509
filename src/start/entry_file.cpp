#include "entry_file.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <string_view>

#include "paths.hpp"
#include "plain_text.hpp"
#include "small_file.hpp"

namespace {

// Larger than any desktop entry.
constexpr std::size_t entry_bytes_max = std::size_t{1} << 20;

std::string home_folder(const char* variable, const char* under_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + under_home : "";
}

// The text of the entry id in an applications folder, or in its subfolder
// for the part of the id before its first dash, and where it is; false for
// none.
bool read_entry(const std::string& folder, const std::string& id, std::string* text, std::string* file) {
    *file = folder + "/" + id;
    const std::size_t dash = id.find('-');
    for (int form = 0; form < 2; ++form) {
        text->resize(entry_bytes_max);
        const long length = read_small_file(AT_FDCWD, file->c_str(), text->data(), text->size());
        if (length >= 0 && static_cast<std::size_t>(length) < entry_bytes_max) {
            text->resize(static_cast<std::size_t>(length));
            return true;
        }
        if (dash == std::string::npos) {
            break;
        }
        (*file)[folder.size() + 1 + dash] = '/';
    }
    return false;
}

// The keys of the [Desktop Entry] group: for each line "Key = value", the
// blanks around the = dropped, a later value of a key counting.
struct entry_keys {
    std::string_view type, exec, path, terminal, activatable, hidden, name, icon;
};

entry_keys keys_of(std::string_view text) {
    entry_keys keys;
    bool in_entry = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_entry || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        while (!key.empty() && is_blank(key.back())) {
            key.remove_suffix(1);
        }
        while (!value.empty() && is_blank(value.front())) {
            value.remove_prefix(1);
        }
        const std::pair<std::string_view, std::string_view*> slots[] = {
            {"Type", &keys.type},         {"Exec", &keys.exec},     {"Path", &keys.path},
            {"Terminal", &keys.terminal}, {"Hidden", &keys.hidden}, {"DBusActivatable", &keys.activatable},
            {"Name", &keys.name},         {"Icon", &keys.icon},
        };
        for (const auto& [name, slot] : slots) {
            if (key == name) {
                *slot = value;
            }
        }
    }
    return keys;
}

std::string text_of(std::string_view value) {
    return unescape_entry_string(std::string(value));
}

bool is_true(std::string_view value) {
    return value == "true" || value == "1";
}

}  // namespace

std::vector<std::string> data_folders() {
    std::vector<std::string> found;
    const std::string home = home_folder("XDG_DATA_HOME", "/.local/share");
    if (!home.empty()) {
        found.push_back(home);
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& folder : split_list(is_set(dirs) ? dirs : "/usr/local/share:/usr/share")) {
        if (!folder.empty() && folder[0] == '/') {
            found.push_back(folder);
        }
    }
    return found;
}

bool entry_from_file(const std::string& id, desktop_entry* entry) {
    if (id.size() <= 8 || id.compare(id.size() - 8, 8, ".desktop") != 0 ||
        id.find('/') != std::string::npos) {
        return false;
    }
    for (const std::string& folder : data_folders()) {
        std::string text;
        std::string file;
        if (!read_entry(folder + "/applications", id, &text, &file)) {
            continue;
        }
        const entry_keys keys = keys_of(text);
        if (text_of(keys.type) != "Application") {
            return false;
        }
        *entry = {};
        entry->id = id;
        entry->exec = text_of(keys.exec);
        entry->working_folder = text_of(keys.path);
        entry->terminal = is_true(keys.terminal);
        entry->activated = is_true(keys.activatable);
        entry->hidden = is_true(keys.hidden);
        entry->fields.name = text_of(keys.name);
        entry->fields.icon = icon_of(text_of(keys.icon));
        entry->fields.location = file;
        return true;
    }
    return false;
}
