#include "associations.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_files.hpp"
#include "key_file.hpp"
#include "mime_types.hpp"

namespace {

using ids = std::vector<std::string>;

// What one folder's files say of each of the wanted types.
struct folder_tweaks {
    std::vector<ids> defaults, additions, removals;  // by the type's index
};

// Appends those of more that are not yet in list nor in blocked.
void add_new(ids* list, const ids& more, const ids* blocked) {
    for (const std::string& id : more) {
        if (std::find(list->begin(), list->end(), id) == list->end() &&
            (blocked == nullptr || std::find(blocked->begin(), blocked->end(), id) == blocked->end())) {
            list->push_back(id);
        }
    }
}

bool contains(const ids& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// One list's groups for the wanted types (names: every name a key may
// give them by) into tweaks: the additions of added_group and the removed
// ones where tweaks_permitted, the defaults always; a file GLib refuses
// adds nothing.
void read_list(desktop_files* desktop, const std::string& path, const char* added_group,
               bool tweaks_permitted, const std::vector<std::pair<std::string, std::size_t>>& names,
               folder_tweaks* tweaks) {
    const std::string* text = file_text(desktop, path);
    if (text == nullptr) {
        return;
    }
    // The keys of the wanted types, in the order of first appearance, each
    // with its last value: 0 added, 1 removed, 2 default.
    struct key_value {
        int group;
        std::string_view key;
        std::size_t type;
        std::string_view value;
    };
    std::vector<key_value> found;
    const std::string_view groups[] = {added_group, "Removed Associations", "Default Applications"};
    const auto visit = [&](std::string_view group, std::string_view key, std::string_view value) {
        const auto which = std::find(std::begin(groups), std::end(groups), group);
        if (which == std::end(groups)) {
            return;
        }
        const int index = static_cast<int>(which - std::begin(groups));
        for (const auto& [name, type] : names) {
            if (key != name) {
                continue;
            }
            for (key_value& earlier : found) {
                if (earlier.group == index && earlier.key == key) {
                    earlier.value = value;
                    return;
                }
            }
            found.push_back({index, key, type, value});
            return;
        }
    };
    std::string first_group;
    if (!read_key_file(*text, visit, &first_group)) {
        return;
    }
    for (const int group : {0, 1, 2}) {
        if (group < 2 && !tweaks_permitted) {
            continue;
        }
        for (const key_value& entry : found) {
            ids listed;
            if (entry.group != group || !key_file_list(entry.value, &listed)) {
                continue;
            }
            const std::size_t t = entry.type;
            if (group == 0) {
                add_new(&tweaks->additions[t], listed, &tweaks->removals[t]);
            } else if (group == 1) {
                add_new(&tweaks->removals[t], listed, &tweaks->additions[t]);
            } else {
                add_new(&tweaks->defaults[t], listed, nullptr);
            }
        }
    }
}

// A folder's lists in the order GIO reads them: the current desktop's
// (defaults alone), mimeapps.list, then in an applications folder
// defaults.list (defaults alone) and mimeinfo.cache.
folder_tweaks read_folder(desktop_files* desktop, const std::string& folder, bool applications,
                          const std::vector<std::pair<std::string, std::size_t>>& names, std::size_t types) {
    folder_tweaks tweaks;
    tweaks.defaults.resize(types);
    tweaks.additions.resize(types);
    tweaks.removals.resize(types);
    for (const std::string& name : desktop->desktops) {
        std::string list = folder + "/";
        list += name;
        list += "-mimeapps.list";
        read_list(desktop, list, "Added Associations", false, names, &tweaks);
    }
    read_list(desktop, folder + "/mimeapps.list", "Added Associations", true, names, &tweaks);
    if (applications) {
        read_list(desktop, folder + "/defaults.list", "Added Associations", false, names, &tweaks);
        read_list(desktop, folder + "/mimeinfo.cache", "MIME Cache", true, names, &tweaks);
    }
    return tweaks;
}

}  // namespace

desktop_choice default_application(desktop_files* desktop, const std::string& type) {
    const std::vector<std::string> types = type_and_parents(type);
    const auto names = names_of(types);
    // The configuration folders, then the data folders' applications
    // folders, where the entries are.
    std::vector<std::string> folders = desktop->config_folders;
    const std::size_t first_data = folders.size();
    for (const std::string& data : desktop->data_folders) {
        folders.push_back(data + "/applications");
    }
    std::vector<folder_tweaks> tweaks;
    tweaks.reserve(folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f) {
        tweaks.push_back(read_folder(desktop, folders[f], f >= first_data, names, types.size()));
    }
    // An id of an earlier applications folder's entry hides the later
    // folders' associations of it.
    const auto masked = [&](std::size_t folder, const std::string& id) {
        for (std::size_t earlier = first_data; earlier < folder; ++earlier) {
            if (!entry_file(desktop, folders[earlier], id).empty()) {
                return true;
            }
        }
        return false;
    };
    ids blocked;
    for (std::size_t t = 0; t < types.size(); ++t) {
        ids results;
        for (const folder_tweaks& folder : tweaks) {
            add_new(&results, folder.defaults[t], nullptr);
        }
        for (std::size_t f = 0; f < folders.size(); ++f) {
            for (const std::string& id : tweaks[f].additions[t]) {
                if (!masked(f, id) && !contains(blocked, id) && !contains(results, id)) {
                    results.push_back(id);
                }
            }
            for (const std::string& id : tweaks[f].removals[t]) {
                if (!masked(f, id) && !contains(blocked, id) && !contains(results, id)) {
                    blocked.push_back(id);
                }
            }
        }
        for (const std::string& id : results) {
            const desktop_entry* entry = entry_by_id(desktop, id);
            if (entry != nullptr) {
                return {id, entry};
            }
        }
    }
    return {};
}
