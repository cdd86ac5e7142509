/*
 * Works out whether a window can be opened on this desktop, which command should open the sheet,
 * and how a desktop entry's Exec value turns into an argument list. display_problem probes the
 * Wayland socket first and the X display second, and words what it found for the user.
 * choose_opener decides from the facts and the callback it is given, while running_under_wsl and
 * on_path ask the system itself. The words that parse_desktop_exec produces are the input
 * command_for_file expects. No state is kept between calls.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop.hpp"

namespace {

// True when something accepts a connection on the Unix socket at path; an
// initial '@' names Linux's abstract namespace.
bool socket_answers(const std::string& path) {
    sockaddr_un address{};
    // A path as long as sun_path is refused too, so a file system path keeps room for its
    // terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The kernel takes an abstract name by length, zeros included, so one byte too many would name
    // another socket. "/tmp/.X11-unix/X0" has 17 bytes and is passed as the offset plus 18,
    // counting its terminator; with "@" in front it has 18 bytes, the first turned into zero, and
    // none is added.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        length += 1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return answered;
}

bool x_display_answers(const std::string& socket) {
#if defined(__linux__)
    // X servers listen in the abstract namespace too, and some only there.
    return socket_answers(socket) || socket_answers("@" + socket);
#else
    return socket_answers(socket);
#endif
}

std::string wayland_socket(const char* wayland_display, const char* runtime_dir) {
    // An absolute WAYLAND_DISPLAY is the socket itself, so the runtime folder matters only for a
    // plain name.
    if (wayland_display[0] == '/') {
        return wayland_display;
    }
    if (runtime_dir == nullptr || runtime_dir[0] == '\0') {
        return "";
    }
    return std::string(runtime_dir) + "/" + wayland_display;
}

bool is_set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string x_display_socket(const char* display) {
    // Splits at the last colon: "unix:2" gives host "unix" and digits "2", and ":1.0" gives an
    // empty host and "1", hence /tmp/.X11-unix/X1.
    const char* colon = std::strrchr(display, ':');
    if (colon == nullptr) {
        return "";
    }
    std::string host(display, static_cast<std::size_t>(colon - display));
    if (!host.empty() && host != "unix") {
        return "";
    }
    const char* digits = colon + 1;
    std::size_t count = 0;
    while (std::isdigit(static_cast<unsigned char>(digits[count])) != 0) {
        ++count;
    }
    // ":N" or ":N.S" (a screen of display N).
    if (count == 0 || (digits[count] != '\0' && digits[count] != '.')) {
        return "";
    }
    return "/tmp/.X11-unix/X" + std::string(digits, count);
}

std::string display_problem(const char* display, const char* wayland_display, const char* runtime_dir,
                            x_answer (*x_connect)(const char* display)) {
    std::string problems;
    // A dead Wayland display does not settle the matter: its text is kept, and an X display that
    // works still returns "".
    if (is_set(wayland_display)) {
        const std::string socket = wayland_socket(wayland_display, runtime_dir);
        if (!socket.empty() && socket_answers(socket)) {
            return "";
        }
        problems = "WAYLAND_DISPLAY=" + std::string(wayland_display) + " names no running compositor" +
                   (socket.empty() ? std::string(" (XDG_RUNTIME_DIR is not set)")
                                   : " (nothing listens on " + socket + ")");
    }
    if (is_set(display)) {
        const std::string socket = x_display_socket(display);
        // Probed apart from x_connect, because the socket tells a server that turns the user away
        // from one that is not running.
        const bool local_answers = !socket.empty() && x_display_answers(socket);
        std::string problem;
        switch (x_connect(display)) {
            case x_answer::let_in:
                return "";
            case x_answer::untried:
                // Over the network, or a form this does not know: the opener judges.
                if (socket.empty() || local_answers) {
                    return "";
                }
                problem = "names no running X server (nothing listens on " + socket + ")";
                break;
            case x_answer::refused:
                problem = local_answers    ? "refuses this user (no X authority for it: see XAUTHORITY)"
                          : socket.empty() ? "cannot be reached or refuses this user"
                                           : "names no running X server (nothing listens on " + socket + ")";
                break;
            case x_answer::silent:
                problem = "does not answer";
                break;
        }
        if (!problems.empty()) {
            problems += ", and ";
        }
        problems += "DISPLAY=" + std::string(display) + " " + problem;
    }
    // Each failed branch above adds text, so an empty string here means that neither variable was
    // set.
    return problems.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : problems;
}

bool parse_desktop_exec(const std::string& exec, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    // Tracked apart from the word's text so that a quoted empty string still counts as a word.
    // Quotes may also start or end inside a word: "a b"c is the single word a bc.
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                // Closing the quote does not end the word; only a blank outside quotes or the end
                // of the text does.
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
    // An unclosed quote fails the parse, though words may already hold those before it, so callers
    // must go by the result.
    if (quoted) {
        return false;
    }
    if (in_word) {
        words->push_back(word);
    }
    return !words->empty();
}

bool is_libreoffice_program(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    for (const char* known : {"libreoffice", "soffice", "localc"}) {
        const std::size_t length = std::strlen(known);
        if (name.compare(0, length, known) != 0) {
            continue;
        }
        // A version may follow, as in libreoffice7.4.
        bool version_only = true;
        // Whatever follows the known name must be digits and dots: libreoffice7.4 leaves "7.4" and
        // passes, soffice.bin leaves ".bin" and does not.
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
    // The option and the file go in as separate arguments, the option first; placed makes sure
    // this happens exactly once.
    const auto place_file = [&] {
        if (!extra.empty()) {
            command.push_back(extra);
        }
        command.push_back(file);
        placed = true;
    };
    for (const std::string& word : exec_words) {
        // Only the first file code is replaced; later ones are dropped, so the file is not opened
        // twice.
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
        // Codes inside a longer word are cut out and the rest is kept: "--name=%c" becomes
        // "--name=", "50%%" becomes "50%", and a lone "%" at the end stays.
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

// Needs facts.on_path to be set, since most routes call it. WSL without wslview is no dead end: it
// goes on to the choices for other desktops.
opener choose_opener(const opener_facts& facts) {
    if (facts.macos) {
        return facts.on_path("open") ? opener::mac_open : opener::none;
    }
    if (facts.wsl && facts.on_path("wslview")) {
        return opener::wslview;
    }
    if (facts.gio) {
        return opener::gio;
    }
    // The order of this list is the order of preference.
    for (opener candidate : {opener::kde_open, opener::kde_open5, opener::xdg_open}) {
        if (facts.on_path(opener_command(candidate))) {
            return candidate;
        }
    }
    return opener::none;
}

const char* opener_command(opener which) {
    switch (which) {
        case opener::mac_open:
            return "open";
        case opener::wslview:
            return "wslview";
        case opener::gio:
            return "gio";
        case opener::kde_open:
            return "kde-open";
        case opener::kde_open5:
            return "kde-open5";
        case opener::xdg_open:
            return "xdg-open";
        case opener::none:
            break;
    }
    return "";
}

bool running_under_wsl() {
#if defined(__linux__)
    if (access("/proc/sys/fs/binfmt_misc/WSLInterop", F_OK) == 0) {
        return true;
    }
    std::FILE* release = std::fopen("/proc/sys/kernel/osrelease", "r");
    if (release == nullptr) {
        return false;
    }
    char text[256] = {};
    // Reads one byte less than the zeroed buffer holds, so strstr finds a terminator. Lower case
    // makes the search match either spelling of the name.
    std::size_t length = std::fread(text, 1, sizeof text - 1, release);
    (void)std::fclose(release);
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return std::strstr(text, "microsoft") != nullptr;
#else
    return false;
#endif
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> entries;
    // Returns at least one entry: "a::b" gives "a", "" and "b", and an empty list gives a single
    // empty entry.
    for (std::size_t begin = 0;;) {
        const std::size_t end = list.find(':', begin);
        entries.push_back(list.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    // The default folders stand in only for an unset PATH; one that is set but empty yields one
    // empty entry, the current folder.
    for (const std::string& entry : split_list(path != nullptr ? path : "/usr/bin:/bin")) {
        // An empty entry means the current folder, as the shell has it.
        const std::string folder = entry.empty() ? "." : entry;
        if (access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}
