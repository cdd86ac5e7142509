#include "desktop_entries.hpp"

#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "associations.hpp"
#include "launch.hpp"
#include "spreadsheet_lock.hpp"

namespace {

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool parse_desktop_exec(const std::string& exec, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word) {
                words->push_back(word);
                word.clear();
                in_word = false;
            }
        } else if (c == '"') {
            quoted = true;
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) {
        return false;
    }
    if (in_word) {
        words->push_back(word);
    }
    return !words->empty();
}

bool is_libreoffice_program(const std::string& program) {
    const std::string name = base_name(program);
    for (const char* known : {"libreoffice", "soffice", "localc"}) {
        const std::size_t length = std::strlen(known);
        if (name.compare(0, length, known) != 0) {
            continue;
        }
        // A version may follow, as in libreoffice7.4.
        bool version_only = true;
        for (std::size_t i = length; i < name.size(); ++i) {
            version_only =
                version_only && (std::isdigit(static_cast<unsigned char>(name[i])) != 0 || name[i] == '.');
        }
        if (version_only) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> command_for_file(const std::vector<std::string>& exec_words, const std::string& file,
                                          const std::string& extra) {
    std::vector<std::string> command;
    bool placed = false;
    const auto place_file = [&] {
        if (!extra.empty()) {
            command.push_back(extra);
        }
        command.push_back(file);
        placed = true;
    };
    for (const std::string& word : exec_words) {
        if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
            if (!placed) {
                place_file();
            }
            continue;
        }
        // Icon, name and entry location: nothing the spreadsheet needs.
        if (word == "%i" || word == "%c" || word == "%k") {
            continue;
        }
        std::string plain;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size()) {
                ++i;
                if (word[i] == '%') {
                    plain += '%';
                }
                continue;
            }
            plain += word[i];
        }
        command.push_back(plain);
    }
    if (!placed) {
        place_file();
    }
    return command;
}

std::string absolute(const std::string& name) {
    if (name[0] == '/') {
        return name;
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return name;
    }
    return std::string(folder) + "/" + name;
}

namespace {

// LibreOffice as a Flatpak: flatpak run [options] org.libreoffice.LibreOffice
// [application options] [@@u files @@]. The options go right after the
// application id; the sheet takes the entry's file field code, inside
// @@u ... @@ where Flatpak's document portal forwards it.
std::vector<std::string> flatpak_command(const std::vector<std::string>& words, const std::string& file) {
    std::size_t run = 1;
    while (run < words.size() && words[run] != "run") {
        ++run;
    }
    std::size_t id = run + 1;
    while (id < words.size() && words[id].rfind('-', 0) == 0) {
        ++id;
    }
    if (id >= words.size() || words[id] != "org.libreoffice.LibreOffice") {
        return {};
    }
    std::vector<std::string> with_options = words;
    with_options.insert(with_options.begin() + static_cast<std::ptrdiff_t>(id) + 1, libreoffice_sheet_filter);
    return command_for_file(with_options, file, "");
}

}  // namespace

std::vector<std::string> libreoffice_command(const std::vector<std::string>& exec_words,
                                             const std::string& file) {
    if (exec_words.empty()) {
        return {};
    }
    if (base_name(exec_words[0]) == "flatpak") {
        return flatpak_command(exec_words, file);
    }
    // env VAR=value ... in front, as a Snap's entry has it.
    std::size_t program = 0;
    if (base_name(exec_words[0]) == "env") {
        program = 1;
        while (program < exec_words.size() && exec_words[program].find('=') != std::string::npos) {
            ++program;
        }
    }
    if (program >= exec_words.size()) {
        return {};
    }
    const std::string name = base_name(exec_words[program]);
    // A Snap's commands: libreoffice.calc and its siblings.
    const bool snap = name.rfind("libreoffice.", 0) == 0 && name.size() > 12;
    if (!snap && !is_libreoffice_program(exec_words[program])) {
        return {};
    }
    return command_for_file(exec_words, file, libreoffice_sheet_filter);
}

bool is_gnumeric_program(const std::string& program) {
    return base_name(program).rfind("gnumeric", 0) == 0;
}

namespace {

// LibreOffice from a desktop entry's parsed command, with the sheet's
// import options; false when the command is not LibreOffice's.
bool run_libreoffice(const std::vector<std::string>& words, const std::string& name, int messages,
                     int* status) {
    const std::vector<std::string> command = libreoffice_command(words, absolute(name));
    if (command.empty()) {
        return false;
    }
    *status = run_detached(command, messages, name, libreoffice_lock_for(name));
    return true;
}

}  // namespace

bool open_in_libreoffice(const std::string& exec, const std::string& name, int messages, int* status) {
    std::vector<std::string> words;
    return parse_desktop_exec(exec, &words) && run_libreoffice(words, name, messages, status);
}

bool open_in_spreadsheet(const std::string& exec, const std::string& name, int messages, int* status) {
    std::vector<std::string> words;
    if (!parse_desktop_exec(exec, &words)) {
        return false;
    }
    if (run_libreoffice(words, name, messages, status)) {
        return true;
    }
    if (!is_gnumeric_program(words[0])) {
        return false;
    }
    // Gnumeric takes no character set from its command line and reads the
    // sheet as "Unsupported file format".
    const std::string cannot_read =
        "Gnumeric, the desktop's application for .csv files, cannot read " + name + " (Shift_JIS): ";
    for (const char* id : {"libreoffice-calc.desktop", "org.libreoffice.LibreOffice.calc.desktop",
                           "libreoffice_calc.desktop"}) {
        int opened = 0;
        if (open_in_libreoffice(desktop_entry_exec(id), name, messages, &opened)) {
            say(cannot_read + "opened it in LibreOffice Calc instead");
            *status = opened;
            return true;
        }
    }
    say(cannot_read +
        "install LibreOffice Calc (libreoffice-calc) and make it the .csv application "
        "(xdg-mime default libreoffice-calc.desktop text/csv)");
    *status = 1;
    return true;
}

std::string libreoffice_lock_for(const std::string& name) {
    char resolved[PATH_MAX];
    const std::string file = realpath(name.c_str(), resolved) != nullptr ? resolved : absolute(name);
    return lock_file_for(file);
}
