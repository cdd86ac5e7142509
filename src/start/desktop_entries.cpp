/*
 * Turns a desktop entry id into a checked desktop_entry, and an entry into the words to run.
 * entry_by_id asks load_entry for one data folder after another; load_entry gets the path from
 * entry_file, the text from file_text and the checked fields from load_file. Paths and entries,
 * failures among them, are kept in the maps of the caller's desktop_files, so a second question
 * about an id does not search or parse again. Callers test loaded before they trust an entry,
 * since one that was turned down may be partly filled.
 */
#include "desktop_entries.hpp"

#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "desktop_files.hpp"
#include "key_file.hpp"
#include "paths.hpp"
#include "program_path.hpp"

namespace {

bool ends_with(const std::string& text, const char* ending) {
    const std::string_view end = ending;
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The keys of the [Desktop Entry] group that loading looks at.
struct entry_keys {
    // Views of the values as read_key_file hands them over, so load_file makes strings of them
    // before it returns. An empty view means a key that is absent or has no value.
    std::string_view type, try_exec, exec, path, terminal, activatable, hidden;
    std::string_view name, icon;                     // untranslated
    // Index i here belongs to languages[i] in load_file, which sizes both vectors before reading.
    std::vector<std::string_view> name_in, icon_in;  // in each of the languages, best first
};

// The value of the key or its translation for the best language there,
// as a string; "" for none.
std::string translated(std::string_view plain, const std::vector<std::string_view>& in) {
    // A translation that does not convert is passed over for the next language, and the
    // untranslated value comes last.
    std::string text;
    for (const std::string_view value : in) {
        if (!value.empty() && key_file_string(value, &text)) {
            return text;
        }
    }
    return plain.empty() || !key_file_string(plain, &text) ? "" : text;
}

// Each check that fails returns the entry with loaded still false, though has_exec, exec or
// program_word may be set by then.
desktop_entry load_file(const std::string& file, const std::string& text) {
    desktop_entry entry;
    const std::vector<std::string> languages = language_names();
    entry_keys keys;
    keys.name_in.resize(languages.size());
    keys.icon_in.resize(languages.size());
    std::string first_group;
    const auto visit = [&](std::string_view group, std::string_view key, std::string_view value) {
        if (group != "Desktop Entry") {
            return;
        }
        // A key given again counts with its later value, as GLib has it.
        const std::pair<const char*, std::string_view*> plain[] = {
            {"Type", &keys.type},     {"TryExec", &keys.try_exec},  {"Exec", &keys.exec},
            {"Path", &keys.path},     {"Terminal", &keys.terminal}, {"DBusActivatable", &keys.activatable},
            {"Hidden", &keys.hidden}, {"Name", &keys.name},         {"Icon", &keys.icon},
        };
        for (const auto& [name, slot] : plain) {
            if (key == name) {
                *slot = value;
                return;
            }
        }
        // For Name[de] the bracket is at 4 and the size is 8, so base is Name and language is the
        // 2 characters from 5, de.
        const std::size_t bracket = key.find('[');
        if (bracket == std::string_view::npos) {
            return;
        }
        const std::string_view base = key.substr(0, bracket);
        const std::string_view language = key.substr(bracket + 1, key.size() - bracket - 2);
        std::vector<std::string_view>* in = base == "Name"   ? &keys.name_in
                                            : base == "Icon" ? &keys.icon_in
                                                             : nullptr;
        // A translation into a language the user has not asked for matches no index and is
        // dropped. For other bracketed keys in is null and the loop does not run.
        for (std::size_t i = 0; in != nullptr && i < languages.size(); ++i) {
            if (languages[i] == language) {
                (*in)[i] = value;
            }
        }
    };
    std::string type;
    // The keys are complete only once read_key_file has returned, so nothing is judged inside
    // visit. The group must also be the first in the file.
    if (!read_key_file(text, visit, &first_group) || first_group != "Desktop Entry" ||
        !key_file_string(keys.type, &type) || type != "Application") {
        return entry;
    }
    // Only a TryExec that names a program which cannot be found turns the entry down; an empty or
    // unreadable one is ignored.
    std::string try_exec;
    if (!keys.try_exec.empty() && key_file_string(keys.try_exec, &try_exec) && !try_exec.empty() &&
        find_program(try_exec).empty()) {
        return entry;
    }
    // An Exec that GLib cannot read is as none; one it reads must split
    // and name a program that is there.
    entry.has_exec = !keys.exec.empty() && key_file_string(keys.exec, &entry.exec) && !entry.exec.empty();
    // An entry without a command skips this and can still load, with program left empty.
    if (entry.has_exec) {
        std::vector<std::string> words;
        if (!split_shell_words(entry.exec, &words)) {
            return entry;
        }
        entry.program_word = words[0];
        entry.program = find_program(words[0]);
        if (entry.program.empty()) {
            return entry;
        }
    }
    if (!keys.path.empty()) {
        (void)key_file_string(keys.path, &entry.working_folder);
    }
    entry.terminal = key_file_true(keys.terminal);
    entry.hidden = key_file_true(keys.hidden);
    const std::string id = base_of(file);
    // 8 is the length of .desktop, which entry_file demands of each id: org.example.App.desktop is
    // tested as org.example.App. For an entry in a subfolder, the name tested is the file's own,
    // without the subfolder's prefix.
    entry.activated = key_file_true(keys.activatable) && is_bus_name(id.substr(0, id.size() - 8));
    entry.fields.name = translated(keys.name, keys.name_in);
    entry.fields.icon = translated(keys.icon, keys.icon_in);
    // As GIO has it: a themed icon named with its file's ending loses it.
    const std::size_t dot = entry.fields.icon.rfind('.');
    // So foo.png becomes foo, while /usr/share/foo.png stays a path and org.example.App keeps its
    // last part.
    if (!entry.fields.icon.empty() && entry.fields.icon[0] != '/' && dot != std::string::npos &&
        (entry.fields.icon.compare(dot, std::string::npos, ".png") == 0 ||
         entry.fields.icon.compare(dot, std::string::npos, ".xpm") == 0 ||
         entry.fields.icon.compare(dot, std::string::npos, ".svg") == 0)) {
        entry.fields.icon.erase(dot);
    }
    entry.fields.location = file;
    entry.loaded = true;
    return entry;
}

bool is_folder(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The file for id in folder, where a subfolder sub stands for "sub-".
std::string find_file(const std::string& folder, const std::string& id) {
    struct stat status = {};
    std::string file = folder + "/" + id;
    // lstat does not follow links, so even a dangling link counts as the id's file here; it then
    // fails to load when its text is read.
    if (lstat(file.c_str(), &status) == 0) {
        return file;
    }
    // Each dash may end a subfolder's name: a-b-c.desktop is tried as a/ with b-c.desktop, then as
    // a-b/ with c.desktop. The search goes deeper with a shorter id each time, so it ends.
    for (std::size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        std::string sub = folder + "/";
        sub.append(id, 0, dash);
        if (ends_with(sub, ".desktop") || !is_folder(sub)) {
            continue;
        }
        std::string found = find_file(sub, id.substr(dash + 1));
        if (!found.empty()) {
            return found;
        }
    }
    return "";
}

}  // namespace

std::string entry_file(desktop_files* desktop, const std::string& folder, const std::string& id) {
    // Without a slash in it, an id cannot lead the search out of the folder by itself.
    if (!ends_with(id, ".desktop") || id.find('/') != std::string::npos) {
        return "";
    }
    const std::string key = folder + "\n" + id;
    const auto known = desktop->files.find(key);
    if (known != desktop->files.end()) {
        return known->second;
    }
    // An empty path is stored too, so an id that is not there is searched for once per folder.
    return desktop->files[key] = find_file(folder, id);
}

// data_folder must be a valid index into data_folders; it is not checked. The static none gives
// the reference something lasting to refer to when there is no file.
const desktop_entry& load_entry(desktop_files* desktop, std::size_t data_folder, const std::string& id) {
    static const desktop_entry none;
    const std::string file = entry_file(desktop, desktop->data_folders[data_folder] + "/applications", id);
    if (file.empty()) {
        return none;
    }
    const auto known = desktop->entries.find(file);
    if (known != desktop->entries.end()) {
        return known->second;
    }
    const std::string* text = file_text(desktop, file);
    return desktop->entries[file] = text != nullptr ? load_file(file, *text) : desktop_entry{};
}

const desktop_entry* entry_by_id(desktop_files* desktop, const std::string& id) {
    for (std::size_t i = 0; i < desktop->data_folders.size(); ++i) {
        const desktop_entry& entry = load_entry(desktop, i, id);
        // A file that exists but does not load does not end the search: a broken entry in the
        // user's folder gives way to one further on.
        if (entry.loaded) {
            return &entry;
        }
    }
    return nullptr;
}

bool entry_command(const desktop_entry& entry, const std::string& file, std::vector<std::string>* words) {
    return entry.has_exec && split_shell_words(expand_exec(entry.exec, entry.fields, file), words);
}

bool is_bus_name(const std::string& name) {
    // 255 is the longest name D-Bus permits.
    if (name.empty() || name.size() > 255) {
        return false;
    }
    std::size_t elements = 0;
    for (const std::string& element : split_list(name, '.')) {
        if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0])) != 0) {
            return false;
        }
        for (const char c : element) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '-') {
                return false;
            }
        }
        ++elements;
    }
    // org.example.App has three elements and passes; kate has one and does not.
    return elements >= 2;
}
