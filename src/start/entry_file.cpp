#include "entry_file.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "paths.hpp"
#include "plain_text.hpp"
#include "small_file.hpp"

namespace {

// Larger than any desktop entry.
constexpr std::size_t entry_bytes_max = std::size_t{1} << 20;

// The data folders, as the desktop has them: XDG_DATA_HOME (or
// ~/.local/share), then XDG_DATA_DIRS (or /usr/local/share and
// /usr/share). Full paths only: a relative one would be read from the
// folder start runs in, which may be anybody's.
std::vector<std::string> data_folders() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> found = {data_home != nullptr && data_home[0] == '/' ? data_home
                                      : home != nullptr && home[0] == '/'
                                          ? std::string(home) + "/.local/share"
                                          : ""};
    for (const std::string& folder : split_list(is_set(dirs) ? dirs : "/usr/local/share:/usr/share")) {
        found.push_back(folder);
    }
    std::erase_if(found, [](const std::string& folder) { return folder[0] != '/'; });
    return found;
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
std::map<std::string_view, std::string_view> keys_of(std::string_view text) {
    std::map<std::string_view, std::string_view> keys;
    bool in_entry = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
        } else if (in_entry && equals != std::string_view::npos) {
            std::string_view key = line.substr(0, equals);
            std::string_view value = line.substr(equals + 1);
            while (!key.empty() && is_blank(key.back())) {
                key.remove_suffix(1);
            }
            while (!value.empty() && is_blank(value.front())) {
                value.remove_prefix(1);
            }
            keys[key] = value;
        }
    }
    return keys;
}

}  // namespace

bool entry_from_file(const std::string& id, desktop_entry* entry) {
    if (!id.ends_with(".desktop") || id.size() == 8 || id.find('/') != std::string::npos) {
        return false;
    }
    for (const std::string& folder : data_folders()) {
        std::string text;
        std::string file;
        if (!read_entry(folder + "/applications", id, &text, &file)) {
            continue;
        }
        std::map<std::string_view, std::string_view> keys = keys_of(text);
        const auto text_of = [&keys](const char* key) {
            return unescape_entry_string(std::string(keys[key]));
        };
        const auto is_true = [&keys](const char* key) { return keys[key] == "true" || keys[key] == "1"; };
        if (text_of("Type") != "Application") {
            return false;
        }
        *entry = {};
        entry->id = id;
        entry->exec = text_of("Exec");
        entry->working_folder = text_of("Path");
        entry->terminal = is_true("Terminal");
        entry->activated = is_true("DBusActivatable");
        entry->hidden = is_true("Hidden");
        entry->fields.name = text_of("Name");
        entry->fields.icon = icon_of(text_of("Icon"));
        entry->fields.location = file;
        return true;
    }
    return false;
}
