#include "display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "loaded_library.hpp"
#include "paths.hpp"
#include "plain_text.hpp"
#include "wait.hpp"

namespace {

// How long a display may take to answer; X's check runs in a child of its
// own, so that a display over the network that never answers costs no
// more.
constexpr long answer_ms = 3000;

// The descriptors the X check's child needs beside its standard streams
// and its pipe: the connection, the X authority and one for the library.
constexpr int x_check_descriptors = 3;

// A connected Unix socket to path (an initial '@' names Linux's abstract
// namespace), or -1 with errno set; never later than answer_ms after
// began: a listener that never accepts, its backlog full, keeps connect
// waiting (ETIMEDOUT). The socket does not block.
int connect_to(const std::string& path, const timespec& began) {
    sockaddr_un address = {};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        length += 1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    (void)fcntl(fd, F_SETFL, O_NONBLOCK);
    int error = 0;
    for (;;) {
        error = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
        if ((error != EAGAIN && error != EINTR) || ms_since(began) >= answer_ms) {
            break;
        }
        // Linux: the listener's backlog is full; it may accept soon.
        timespec pause = {0, 5 * 1000000L};
        (void)nanosleep(&pause, nullptr);
    }
    if (error == EINPROGRESS) {
        // Where the system waits for the listener in the background.
        pollfd ready = {fd, POLLOUT, 0};
        socklen_t size = sizeof error;
        const long left = answer_ms - ms_since(began);
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = ETIMEDOUT;
        }
    }
    if (error == 0) {
        return fd;
    }
    (void)close(fd);
    errno = error == EAGAIN || error == EINPROGRESS ? ETIMEDOUT : error;
    return -1;
}

// Whether the local X display's socket accepts: X servers listen in the
// abstract namespace too (Linux), and some only there.
bool x_display_answers(const std::string& socket, const timespec& began) {
    for (const std::string& path : {socket, "@" + socket}) {
        const int fd = connect_to(path, began);
        if (fd >= 0) {
            (void)close(fd);
            return true;
        }
    }
    return false;
}

// How a Wayland compositor fared with its first request.
enum class wayland_answer : unsigned char { answered, refused, silent, absent, no_descriptors };

// Asks the compositor at path for a sync and waits for its first event
// until answer_ms after began, the connect counted: a compositor answers
// at once, with the callback's done, or with an error of wl_display
// (object 1, event 0) for a client it refuses.
wayland_answer ask_compositor(const std::string& path, const timespec& began) {
    const int fd = connect_to(path, began);
    if (fd < 0) {
        return errno == EMFILE || errno == ENFILE ? wayland_answer::no_descriptors
               : errno == ETIMEDOUT               ? wayland_answer::silent
                                                  : wayland_answer::absent;
    }
    // wl_display (object 1): sync (request 0) as object 2, in 12 bytes, the
    // size in the upper half of the second word.
    const std::uint32_t sync[] = {1, (12U << 16U) | 0U, 2};
    std::uint32_t event[2] = {};
    std::size_t held = 0;
    wayland_answer answer = send(fd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)
                                ? wayland_answer::silent
                                : wayland_answer::refused;
    while (answer == wayland_answer::silent && held < sizeof event) {
        pollfd ready = {fd, POLLIN, 0};
        const long left = answer_ms - ms_since(began);
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        const ssize_t got = recv(fd, reinterpret_cast<char*>(event) + held, sizeof event - held, 0);
        held += got > 0 ? static_cast<std::size_t>(got) : 0;
        answer = got <= 0 || (held == sizeof event && event[0] == 1 && (event[1] & 0xffffU) == 0)
                     ? wayland_answer::refused
                 : held == sizeof event ? wayland_answer::answered
                                        : answer;
    }
    (void)close(fd);
    return answer;
}

}  // namespace

std::string too_few_descriptors(const std::string& what) {
    rlimit limit = {};
    (void)getrlimit(RLIMIT_NOFILE, &limit);
    return "too few file descriptors to " + what + " (limit " + std::to_string(limit.rlim_cur) +
           ", ulimit -n)";
}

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
    const std::size_t count = std::strspn(digits, "0123456789");
    // ":N" or ":N.S" (a screen of display N).
    if (count == 0 || (digits[count] != '\0' && digits[count] != '.')) {
        return "";
    }
    return "/tmp/.X11-unix/X" + std::string(digits, count);
}

display_verdict check_display(const char* display, const char* wayland_display, const char* runtime_dir,
                              const char* xauthority, x_client x_connect, x_check* early) {
    timespec began = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &began);
    std::string problems;
    const auto and_then = [&problems](const std::string& problem) {
        return problems.empty() ? problem : problems + ", and " + problem;
    };
    if (is_set(wayland_display)) {
        const std::string socket = wayland_display[0] == '/' ? wayland_display
                                   : is_set(runtime_dir) ? std::string(runtime_dir) + "/" + wayland_display
                                                         : "";
        const std::string folder = folder_of(socket);
        struct stat folder_status = {};
        struct stat socket_status = {};
        const bool own_folder = !socket.empty() && lstat(folder.c_str(), &folder_status) == 0 &&
                                S_ISDIR(folder_status.st_mode) && folder_status.st_uid == getuid() &&
                                (folder_status.st_mode & 077) == 0;
        const bool there = !socket.empty() && lstat(socket.c_str(), &socket_status) == 0;
        const bool is_socket = there && S_ISSOCK(socket_status.st_mode);
        const wayland_answer answer =
            own_folder && is_socket ? ask_compositor(socket, began) : wayland_answer::absent;
        const std::string named = "WAYLAND_DISPLAY=" + std::string(wayland_display);
        if (answer == wayland_answer::answered) {
            return {};
        }
        if (answer == wayland_answer::no_descriptors) {
            return {too_few_descriptors("check " + named), true};
        }
        problems =
            named + " names no running compositor" +
            (socket.empty()        ? std::string(" (XDG_RUNTIME_DIR is not set)")
             : !own_folder         ? " (" + folder + " is not this user's own folder with mode 0700)"
             : there && !is_socket ? " (" + socket + " is no socket)"
             : answer == wayland_answer::silent  ? " (nothing answers on " + socket + " within 3 seconds)"
             : answer == wayland_answer::refused ? " (what listens on " + socket + " refuses this client)"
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
            return {and_then("XAUTHORITY=" + std::string(xauthority) + " " + problem)};
        }
    }
    if (is_set(display)) {
        const x_answer answer = x_connect(display, early);
        const std::string named = "DISPLAY=" + std::string(display);
        if (answer == x_answer::let_in) {
            return {};
        }
        if (answer == x_answer::no_descriptors) {
            return {too_few_descriptors("check " + named), true};
        }
        if (answer == x_answer::no_processes) {
            return {"too few processes allowed to check " + named + " (ulimit -u)", true};
        }
        // Only a display that did not let the user in is knocked on again,
        // to tell a missing server from a refusal.
        const std::string socket = x_display_socket(display);
        const bool local_answers =
            answer != x_answer::silent && !socket.empty() && x_display_answers(socket, began);
        if (answer == x_answer::untried && (socket.empty() || local_answers)) {
            // Over the network, or a form this does not know: the opener judges.
            return {};
        }
        problems =
            and_then(named + " " +
                     (answer == x_answer::silent ? "does not answer"
                      : local_answers            ? "refuses this user (no X authority for it: see XAUTHORITY)"
                      : socket.empty()           ? "cannot be reached or refuses this user"
                                       : "names no running X server (nothing listens on " + socket + ")"));
    }
    return {problems.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : problems};
}

x_check begin_x_check(const char* display, void* library) {
    x_check check;
    // The child says how it fared on a pipe, which the wait watches.
    int answer[2];
    if (pipe(answer) != 0) {
        check.error = errno;
        return check;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        (void)close(answer[0]);
        // The server's reason for a refusal is not for the user's terminal.
        const int null_out = open("/dev/null", O_WRONLY);
        if (null_out > 2) {
            (void)dup2(null_out, 1);
            (void)dup2(null_out, 2);
            (void)close(null_out);
        }
        // How it fared, in one byte.
        auto fared = x_answer::no_descriptors;
        if (room_for_descriptors<x_check_descriptors>()) {
            void* xcb = library != nullptr ? library : dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
            void* (*connect)(const char*, int*) = nullptr;
            int (*has_error)(void*) = nullptr;
            fared = x_answer::untried;
            if (xcb != nullptr && bind(xcb, "xcb_connect", &connect) &&
                bind(xcb, "xcb_connection_has_error", &has_error)) {
                void* connection = connect(display, nullptr);
                fared = connection != nullptr && has_error(connection) == 0 ? x_answer::let_in
                                                                            : x_answer::refused;
            }
        }
        (void)!write(answer[1], &fared, 1);
        _exit(0);
    }
    check.error = errno;
    (void)close(answer[1]);
    (void)fcntl(answer[0], F_SETFD, FD_CLOEXEC);
    if (pid < 0) {
        (void)close(answer[0]);
        return check;
    }
    check.error = 0;
    check.pid = pid;
    check.answer = answer[0];
    return check;
}

x_answer end_x_check(x_check* check) {
    if (check->pid < 0) {
        const bool no_process = check->error == EAGAIN || check->error == ENOMEM;
        const bool no_descriptor = check->error == EMFILE || check->error == ENFILE;
        *check = x_check{};
        return no_process      ? x_answer::no_processes
               : no_descriptor ? x_answer::no_descriptors
                               : x_answer::untried;
    }
    pollfd watch = {check->answer, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&watch, 1, static_cast<int>(answer_ms))) < 0 && errno == EINTR) {
    }
    auto fared = x_answer::refused;
    const bool answered = ready > 0 && read(check->answer, &fared, 1) == 1;
    (void)close(check->answer);
    if (!answered && ready == 0) {
        (void)kill(check->pid, SIGKILL);
    }
    (void)waitpid(check->pid, nullptr, 0);
    *check = x_check{};
    return answered ? fared : ready == 0 ? x_answer::silent : x_answer::refused;
}

void drop_x_check(x_check* check) {
    // Its answer comes at once: a child that has been ended closes its pipe.
    if (check->pid >= 0) {
        (void)kill(check->pid, SIGKILL);
    }
    (void)end_x_check(check);
}

x_answer x_answer_for(const char* display, x_check* early) {
    if (early != nullptr && early->pid >= 0) {
        return end_x_check(early);
    }
    // Loaded here, where this process may have threads: a child only calls it.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return x_answer::untried;
    }
    x_check check = begin_x_check(display, library);
    return end_x_check(&check);
}
