#include "launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
#include <sys/event.h>
#define START_WATCHES_WITH_KQUEUE 1
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shown_text.hpp"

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
    const std::size_t prefix = line.size();
    line.resize(prefix + shown_bytes_per_byte * text.size() + 1);
    line.resize(
        static_cast<std::size_t>(shown_text(text.data(), text.size(), line.data() + prefix) - line.data()));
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

namespace {

#if defined(__linux__)
// Whether this process holds an inotify instance (see exit_now).
bool instances_held = false;
#endif

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

long ms_since(const timespec& since) {
    timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

#if defined(__linux__)
std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor that becomes readable when pid ends, or -1 (before Linux 5.3).
int child_watch(const take_watch& /*watch*/, pid_t pid) {
#if defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// True when the events the watch has gathered say the application has the file.
bool read_take(const take_watch& watch) {
    alignas(inotify_event) char buffer[4096];
    const std::string lock_name = base_of(watch.lock);
    bool taken = false;
    ssize_t got = 0;
    while ((got = read(watch.fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event =
                reinterpret_cast<const inotify_event*>(buffer + at);  // NOLINT: as the kernel writes them
            if (event->wd == watch.file && (event->mask & (IN_OPEN | IN_ACCESS)) != 0) {
                taken = true;
            }
            if (event->wd == watch.folder && event->len > 0 && lock_name == event->name) {
                taken = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return taken;
}

// Waits at most ms for the watch or the child; true when the file was taken.
bool wait_event(const take_watch& watch, int child, long ms) {
    pollfd fds[] = {{watch.fd, POLLIN, 0}, {child, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(ms)) <= 0) {
        return false;
    }
    return (fds[0].revents & POLLIN) != 0 && read_take(watch);
}
#elif defined(START_WATCHES_WITH_KQUEUE)
// The child's end as an event of the watch's kqueue: 0, or -1 where it cannot be had.
int child_watch(const take_watch& watch, pid_t pid) {
    struct kevent change = {};
    EV_SET(&change, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    return watch.fd >= 0 && kevent(watch.fd, &change, 1, nullptr, 0, nullptr) == 0 ? 0 : -1;
}

bool wait_event(const take_watch& watch, int /*child*/, long ms) {
    if (watch.fd < 0) {
        sleep_ms(ms);
        return false;
    }
    const timespec timeout = {ms / 1000, (ms % 1000) * 1000000L};
    struct kevent events[4];
    const int got = kevent(watch.fd, nullptr, 0, events, 4, &timeout);
    for (int i = 0; i < got; ++i) {
        if (events[i].filter != EVFILT_VNODE) {
            continue;
        }
        // The file read, or the folder changed: the lock is there once made.
        if (static_cast<int>(events[i].ident) == watch.file || made_since(watch.lock, watch.since)) {
            return true;
        }
    }
    return false;
}
#else
int child_watch(const take_watch& /*watch*/, pid_t /*pid*/) {
    return -1;
}

bool wait_event(const take_watch& /*watch*/, int /*child*/, long ms) {
    sleep_ms(ms);
    return false;
}
#endif

}  // namespace

take_watch watch_for_take(const std::string& file, const std::string& lock) {
    take_watch watch;
    watch.lock = lock;
    (void)clock_gettime(CLOCK_REALTIME, &watch.since);
#if defined(__linux__)
    // A read by any process counts, start's own too: nothing of start's
    // reads the file from here on.
    if (file.empty() && lock.empty()) {
        return watch;
    }
    watch.fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch.fd < 0) {
        return watch;
    }
    if (!file.empty()) {
        watch.file = inotify_add_watch(watch.fd, file.c_str(), IN_OPEN | IN_ACCESS);
    }
    if (!lock.empty()) {
        // Made, moved there, or a stale one written anew.
        watch.folder = inotify_add_watch(watch.fd, folder_of(lock).c_str(),
                                         IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
    }
    instances_held = instances_held || watch.fd >= 0;
#elif defined(START_WATCHES_WITH_KQUEUE)
    if (file.empty() && lock.empty()) {
        return watch;
    }
    watch.fd = kqueue();
    if (watch.fd < 0) {
        return watch;
    }
    (void)fcntl(watch.fd, F_SETFD, FD_CLOEXEC);
#if defined(O_EVTONLY)
    constexpr int only_events = O_EVTONLY;
#else
    constexpr int only_events = O_RDONLY;
#endif
    // A descriptor of path whose events (fflags) the queue reports, or -1.
    const auto watch_vnode = [&](const std::string& path, unsigned fflags) {
        int fd = open(path.c_str(), only_events | O_CLOEXEC);
        struct kevent change = {};
        EV_SET(&change, static_cast<uintptr_t>(fd), EVFILT_VNODE, EV_ADD | EV_CLEAR, fflags, 0, nullptr);
        if (fd >= 0 && kevent(watch.fd, &change, 1, nullptr, 0, nullptr) != 0) {
            (void)close(fd);
            fd = -1;
        }
        return fd;
    };
#if defined(NOTE_OPEN) && defined(NOTE_READ)
    // Where the kernel tells of opens and reads (FreeBSD); macOS does not.
    if (!file.empty()) {
        watch.file = watch_vnode(file, NOTE_OPEN | NOTE_READ);
    }
#else
    (void)file;
#endif
    if (!lock.empty()) {
        watch.folder = watch_vnode(folder_of(lock), NOTE_WRITE);
    }
#else
    (void)file;
#endif
    return watch;
}

void end_watch(take_watch* watch) {
#if defined(START_WATCHES_WITH_KQUEUE)
    for (const int fd : {watch->file, watch->folder}) {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
#endif
#if defined(__linux__)
    // An inotify instance is left to exit_now to free.
#else
    if (watch->fd >= 0) {
        (void)close(watch->fd);
    }
#endif
    *watch = take_watch{};
}

int wait_for_early_failure(pid_t pid, int messages, const std::string& who, const std::string& name,
                           const take_watch& watch) {
    const int child = child_watch(watch, pid);
    // Where the kernel cannot tell of the child's end or of the lock, they
    // are looked at every millisecond.
    const bool told = child >= 0 && (watch.lock.empty() || (watch.fd >= 0 && watch.folder >= 0));
    timespec began = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &began);
    int result = 0;
    for (;;) {
        const long left = failure_grace_ms - ms_since(began);
        // A read of the file before the child's end: it had the file then.
        if (wait_event(watch, child, std::max(0L, told ? left : std::min(left, 1L))) ||
            (!told && !watch.lock.empty() && made_since(watch.lock, watch.since))) {
            break;
        }
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            result = code == 0 ? 0 : report_failure(messages, who, name, code);
            break;
        }
        if (done < 0 || left <= 0) {
            break;
        }
    }
#if defined(__linux__)
    if (child >= 0) {
        (void)close(child);
    }
#endif
    return result;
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
                 const std::string& reads_of, const std::string& lock) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    take_watch watch = watch_for_take(reads_of, lock);
    pid_t pid = -1;
    const int error = spawn(argv.data(), messages, &pid);
    if (error != 0) {
        end_watch(&watch);
        say((error == EAGAIN || error == ENOMEM ? "cannot start " : "cannot run ") + command[0] +
            " to open " + name + ": " + std::strerror(error));
        return 127;
    }
    const int status = wait_for_early_failure(pid, messages, command[0], name, watch);
    end_watch(&watch);
    return status;
}

namespace {

#if defined(__linux__) && defined(SYS_pidfd_open)
// The child of exit_now: lets the caller's streams go, then waits until the
// process whose pidfd *arg is has gone. Nothing but system calls: another
// thread (GLib's) may hold a lock, and the memory is the parent's.
int hold_until_gone(void* arg) {
    for (long fd = 0; fd <= 2; ++fd) {
        (void)syscall(SYS_close, fd);
    }
    pollfd gone = {*static_cast<const int*>(arg), POLLIN, 0};
    while (syscall(SYS_poll, &gone, 1L, -1L) < 0) {
    }
    (void)syscall(SYS_exit, 0L);
    return 0;
}
#endif

}  // namespace

void exit_now(int status) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Freeing an inotify instance with watches (this command's, and GIO's
    // own once it has looked up an application) waits for the kernel to
    // free them (a grace period of its read-copy-update, milliseconds on a
    // busy machine), and an exit does it before the caller learns of it.
    // Once something was launched, a child holds them too and lets them go
    // after this process has gone, on nobody's time.
    if (instances_held) {
        const int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
        // A child in this process's memory (no copy of its pages, which a
        // fork of a process with GLib loaded costs), on a stack of its own,
        // with a copy of the descriptor table.
        static int watched = -1;
        alignas(16) static char stack[16384];
        watched = self;
        if (self >= 0) {
            (void)clone(hold_until_gone, stack + sizeof stack, CLONE_VM | SIGCHLD, &watched);
        }
    }
#endif
    _exit(status);
}
