/*
 * Turns the environment's settings into lists of folders and desktop names, and reads files
 * through a cache held in the caller's desktop_files. Folders keep their order of precedence, the
 * user's own first. Building the desktop opens no file; each text is fetched when first asked for,
 * and a failure is remembered like a success.
 */
#include "desktop_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "paths.hpp"

namespace {

// Larger than any desktop entry or list of associations.
constexpr off_t file_text_max = off_t{64} << 20;

// A variable set to nothing counts as unset, so it gets the fallback too.
std::string setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// A relative value is ignored just as an unset one is: with HOME=/home/u, a variable holding
// "data" still gives /home/u/.local/share. Without a full path in HOME either, the result is "",
// which folders() leaves out.
std::string home_folder(const char* variable, const char* under_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + under_home : "";
}

// The folder of the variable, then those of the list, full paths only.
std::vector<std::string> folders(const char* home_variable, const char* under_home, const char* list_variable,
                                 const char* fallback) {
    std::vector<std::string> found;
    const std::string home = home_folder(home_variable, under_home);
    if (!home.empty()) {
        found.push_back(home);
    }
    // The fallback stands in for the whole list only: a list set to nothing but relative folders
    // adds none.
    for (const std::string& folder : split_list(setting(list_variable, fallback))) {
        if (!folder.empty() && folder[0] == '/') {
            found.push_back(folder);
        }
    }
    return found;
}

// The cast is needed because isalnum is undefined for a negative char, as bytes above 127 can be.
bool is_desktop_name(const std::string& name) {
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') {
            return false;
        }
    }
    return !name.empty();
}

}  // namespace

std::vector<std::string> data_folders() {
    return folders("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

desktop_files desktop_of_environment() {
    desktop_files desktop;
    desktop.data_folders = data_folders();
    desktop.config_folders = folders("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
    for (std::string name : split_list(setting("XDG_CURRENT_DESKTOP", ""))) {
        if (!is_desktop_name(name)) {
            continue;
        }
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        desktop.desktops.push_back(name);
    }
    return desktop;
}

const std::string* file_text(desktop_files* desktop, const std::string& path) {
    const auto known = desktop->texts.find(path);
    if (known != desktop->texts.end()) {
        const std::optional<std::string>& known_text = known->second;
        return known_text ? &*known_text : nullptr;
    }
    // The slot is made before the open, so a file that cannot be read stays recorded as none.
    // Later insertions into a map move no element, so pointers returned earlier stay valid.
    std::optional<std::string>& text = desktop->texts[path];
    // Without O_NONBLOCK the open of a FIFO would wait for a writer, before fstat could turn it
    // down.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status = {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= file_text_max) {
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t got = 0;
        ssize_t n = 0;
        while (got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) > 0) {
            got += static_cast<std::size_t>(n);
        }
        // The file may have shrunk since fstat; the zeros beyond what was read must not pass for
        // text.
        bytes.resize(got);
        text = std::move(bytes);
    }
    if (fd >= 0) {
        (void)close(fd);
    }
    return text ? &*text : nullptr;
}
