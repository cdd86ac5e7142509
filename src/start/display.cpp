#include "display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "loaded_library.hpp"

namespace {

// True when something accepts a connection on the Unix socket at path; an
// initial '@' names Linux's abstract namespace.
bool socket_answers(const std::string& path) {
    sockaddr_un address = {};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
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

#if !defined(__APPLE__)
// In a child of its own, so that a display over the network that never
// answers costs a bounded wait.
constexpr long x_answer_ms = 3000;
#endif

}  // namespace

std::string x_display_socket(const char* display) {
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
                            const char* xauthority, x_answer (*x_connect)(const char* display)) {
    std::string problems;
    if (is_set(wayland_display)) {
        const std::string socket = wayland_socket(wayland_display, runtime_dir);
        const std::string folder = socket.substr(0, socket.rfind('/') == 0 ? 1 : socket.rfind('/'));
        struct stat folder_status = {};
        struct stat socket_status = {};
        const bool own_folder = !socket.empty() && lstat(folder.c_str(), &folder_status) == 0 &&
                                S_ISDIR(folder_status.st_mode) && folder_status.st_uid == getuid() &&
                                (folder_status.st_mode & 077) == 0;
        const bool there = !socket.empty() && lstat(socket.c_str(), &socket_status) == 0;
        const bool is_socket = there && S_ISSOCK(socket_status.st_mode);
        if (own_folder && is_socket && socket_answers(socket)) {
            return "";
        }
        problems = "WAYLAND_DISPLAY=" + std::string(wayland_display) + " names no running compositor" +
                   (socket.empty()        ? std::string(" (XDG_RUNTIME_DIR is not set)")
                    : !own_folder         ? " (" + folder + " is not this user's own folder with mode 0700)"
                    : there && !is_socket ? " (" + socket + " is no socket)"
                                          : " (nothing listens on " + socket + ")");
    }
    if (is_set(display) && is_set(xauthority)) {
        // What the X library would read, and a FIFO would keep it waiting.
        struct stat authority = {};
        const std::string problem = stat(xauthority, &authority) != 0 ? ""
                                    : !S_ISREG(authority.st_mode)     ? "is not a regular file"
                                    : authority.st_size > (off_t{1} << 20)
                                        ? "is too large to be an X authority file"
                                        : "";
        if (!problem.empty()) {
            if (!problems.empty()) {
                problems += ", and ";
            }
            return problems + "XAUTHORITY=" + xauthority + " " + problem;
        }
    }
    if (is_set(display)) {
        const x_answer answer = x_connect(display);
        if (answer == x_answer::let_in) {
            return "";
        }
        // Only a display that did not let the user in is knocked on again,
        // to tell a missing server from a refusal.
        const std::string socket = x_display_socket(display);
        const bool local_answers = answer != x_answer::silent && !socket.empty() && x_display_answers(socket);
        std::string problem;
        if (answer == x_answer::untried) {
            // Over the network, or a form this does not know: the opener judges.
            if (socket.empty() || local_answers) {
                return "";
            }
            problem = "names no running X server (nothing listens on " + socket + ")";
        } else if (answer == x_answer::refused) {
            problem = local_answers    ? "refuses this user (no X authority for it: see XAUTHORITY)"
                      : socket.empty() ? "cannot be reached or refuses this user"
                                       : "names no running X server (nothing listens on " + socket + ")";
        } else {
            problem = "does not answer";
        }
        if (!problems.empty()) {
            problems += ", and ";
        }
        problems += "DISPLAY=" + std::string(display) + " " + problem;
    }
    return problems.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : problems;
}

namespace {

#if !defined(__APPLE__)
// How the child fared, in the one byte it writes.
constexpr char x_refused = 0;
constexpr char x_let_in = 1;
constexpr char x_no_library = 2;

// Connects in a child of its own with libxcb's calls; library is libxcb
// when this process has loaded it, else the child loads it.
x_check start_x_child(const char* display, void* library) {
    x_check check;
    // The child says how it fared on a pipe, which the wait watches.
    int answer[2];
    if (pipe(answer) != 0) {
        return check;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The server's reason for a refusal is not for the user's terminal.
        int null_out = open("/dev/null", O_WRONLY);
        if (null_out >= 0) {
            dup2(null_out, 1);
            dup2(null_out, 2);
        }
        void* xcb = library != nullptr ? library : dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        void* (*connect)(const char*, int*) = nullptr;
        int (*has_error)(void*) = nullptr;
        char fared = x_no_library;
        if (xcb != nullptr && bind(xcb, "xcb_connect", &connect) &&
            bind(xcb, "xcb_connection_has_error", &has_error)) {
            void* connection = connect(display, nullptr);
            fared = connection != nullptr && has_error(connection) == 0 ? x_let_in : x_refused;
        }
        (void)!write(answer[1], &fared, 1);
        _exit(0);
    }
    (void)close(answer[1]);
    (void)fcntl(answer[0], F_SETFD, FD_CLOEXEC);
    if (pid < 0) {
        (void)close(answer[0]);
        return check;
    }
    check.pid = pid;
    check.answer = answer[0];
    return check;
}
#endif

}  // namespace

x_check begin_x_check(const char* display) {
#if defined(__APPLE__)
    (void)display;
    return {};
#else
    return start_x_child(display, nullptr);
#endif
}

x_answer end_x_check(x_check* check) {
#if defined(__APPLE__)
    (void)check;
    return x_answer::untried;
#else
    if (check->pid < 0) {
        return x_answer::untried;
    }
    pollfd watch = {check->answer, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&watch, 1, static_cast<int>(x_answer_ms))) < 0 && errno == EINTR) {
    }
    char fared = x_refused;
    const bool answered = ready > 0 && read(check->answer, &fared, 1) == 1;
    (void)close(check->answer);
    if (!answered && ready == 0) {
        (void)kill(check->pid, SIGKILL);
    }
    (void)waitpid(check->pid, nullptr, 0);
    *check = x_check{};
    if (!answered) {
        return ready == 0 ? x_answer::silent : x_answer::refused;
    }
    return fared == x_let_in       ? x_answer::let_in
           : fared == x_no_library ? x_answer::untried
                                   : x_answer::refused;
#endif
}

void drop_x_check(x_check* check) {
    if (check->pid < 0) {
        return;
    }
    (void)kill(check->pid, SIGKILL);
    (void)close(check->answer);
    (void)waitpid(check->pid, nullptr, 0);
    *check = x_check{};
}

x_answer x_connect(const char* display) {
#if defined(__APPLE__)
    (void)display;
    return x_answer::untried;
#else
    // Loaded here, where this process may have threads: a child only calls it.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return x_answer::untried;
    }
    x_check check = start_x_child(display, library);
    return end_x_check(&check);
#endif
}
