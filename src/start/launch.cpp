#include "launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__APPLE__)
// Not declared by macOS's headers.
extern char** environ;
#endif

#if defined(POSIX_SPAWN_SETSID) && \
    (defined(__APPLE__) ||         \
     (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))))
#define START_SPAWNS_WITH_ATTRIBUTES 1
#endif

namespace {

// How long an opener may take to fail before it is taken to have opened
// the file; xdg-open and a first LibreOffice stay for as long as the
// application does.
constexpr long failure_grace_ms = 1000;

#if defined(__linux__)
// What an application may print before it is left to run: enough to
// explain a failure. It keeps this file for as long as it runs, so the
// file cannot grow; writes past its end fail.
constexpr off_t message_file_bytes = off_t{64} * 1024;
#endif

// Where this command's own messages go: the caller's standard error.
constexpr int report_fd = 2;

// Says why name could not be opened: what the opener printed, else status.
int report_failure(int messages, const std::string& who, const std::string& name, int status) {
    const std::string printed = take_messages(messages);
    if (!printed.empty()) {
        (void)!write(report_fd, printed.data(), printed.size());
    } else {
        say(who + " could not open " + name + " (status " + std::to_string(status) + ")");
    }
    return status;
}

#if !defined(START_SPAWNS_WITH_ATTRIBUTES)
// Marks every descriptor from first up close-on-exec.
void mark_close_on_exec_from(int first) {
#if defined(__linux__) && defined(CLOSE_RANGE_CLOEXEC)
    if (close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
#endif
    long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
        (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}
#endif

// True when path is a regular file changed at or after since (the lock a
// stale one was taken over by is written anew).
bool made_since(const std::string& path, const timespec& since) {
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
#if defined(__APPLE__)
    const timespec changed = status.st_mtimespec;
#else
    const timespec changed = status.st_mtim;
#endif
    // Whole seconds: file systems keep times coarser than the clock.
    return changed.tv_sec >= since.tv_sec;
}

}  // namespace

void sleep_ms(long ms) {
    timespec pause = {0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void say(const std::string& text) {
    // What a message quotes (a file's name, a display's) may hold a
    // terminal's escapes: control characters are shown as \xNN.
    std::string line = "start: ";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 15];
        } else {
            line += c;
        }
    }
    line += '\n';
    (void)!write(report_fd, line.data(), line.size());
}

int open_message_file() {
#if defined(__linux__)
    int memory = memfd_create("start-messages", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory >= 0) {
        if (ftruncate(memory, message_file_bytes) == 0 &&
            fcntl(memory, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0) {
            return memory;
        }
        (void)close(memory);
    }
#endif
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* folder : {tmpdir, "/tmp"}) {
        if (folder == nullptr || folder[0] == '\0') {
            continue;
        }
        std::string name = std::string(folder) + "/start.XXXXXX";
        int fd = mkstemp(name.data());
        if (fd >= 0) {
            unlink(name.c_str());
            (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
            return fd;
        }
    }
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

std::string take_messages(int fd) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    std::string text;
    char buffer[4096];
    for (off_t offset = 0; offset < end;) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(sizeof buffer, end - offset));
        const ssize_t n = pread(fd, buffer, wanted, offset);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    (void)lseek(fd, 0, SEEK_SET);
    return text;
}

int wait_for_early_failure(pid_t pid, int messages, const std::string& who, const std::string& name,
                           const std::string& lock) {
    timespec since = {};
    (void)clock_gettime(CLOCK_REALTIME, &since);
    for (long waited = 0; waited < failure_grace_ms; ++waited) {
        if (!lock.empty() && made_since(lock, since)) {
            return 0;
        }
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return code == 0 ? 0 : report_failure(messages, who, name, code);
        }
        if (done < 0) {
            return 0;
        }
        sleep_ms(1);
    }
    return 0;
}

namespace {

#if defined(START_SPAWNS_WITH_ATTRIBUTES)
// posix_spawn does the child's set-up itself where it can start a session
// and close the caller's descriptors: no copy of this process (with GLib's
// threads in it) runs any code of ours. 0 and the pid, or an errno.
int spawn(char* const* argv, int messages, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return errno;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        (void)posix_spawn_file_actions_destroy(&actions);
        return errno;
    }
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
    // Only what the actions name is inherited.
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes, flags);
    (void)posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    (void)posix_spawn_file_actions_adddup2(&actions, messages, 1);
    (void)posix_spawn_file_actions_adddup2(&actions, messages, 2);
#if !defined(__APPLE__)
    (void)posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    const int error = posix_spawnp(pid, argv[0], &actions, &attributes, argv, environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    return error;
}
#else
// The same set-up by hand: a child that sets itself up and runs argv, its
// exec's failure carried back on a pipe that a successful exec closes.
int spawn(char* const* argv, int messages, pid_t* pid) {
    int exec_pipe[2];
    if (pipe(exec_pipe) != 0) {
        return errno;
    }
    (void)fcntl(exec_pipe[0], F_SETFD, FD_CLOEXEC);
    (void)fcntl(exec_pipe[1], F_SETFD, FD_CLOEXEC);
    *pid = fork();
    if (*pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) {
            dup2(null_in, 0);
        }
        dup2(messages, 1);
        dup2(messages, 2);
        (void)signal(SIGPIPE, SIG_DFL);
        // Out of the caller's session: the terminal closing or a Ctrl-C
        // there does not end the application.
        setsid();
        // The application keeps none of the caller's descriptors: a pipe it
        // held open would keep a caller's $(...) waiting until it quits.
        mark_close_on_exec_from(3);
        execvp(argv[0], argv);
        int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    const int fork_error = errno;
    close(exec_pipe[1]);
    if (*pid < 0) {
        close(exec_pipe[0]);
        return fork_error;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(exec_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(exec_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        (void)waitpid(*pid, nullptr, 0);
        return error;
    }
    return 0;
}
#endif

}  // namespace

int run_detached(const std::vector<std::string>& command, int messages, const std::string& name,
                 const std::string& lock) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = spawn(argv.data(), messages, &pid);
    if (error != 0) {
        say((error == EAGAIN || error == ENOMEM ? "cannot start " : "cannot run ") + command[0] +
            " to open " + name + ": " + std::strerror(error));
        return 127;
    }
    return wait_for_early_failure(pid, messages, command[0], name, lock);
}
