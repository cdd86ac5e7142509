// Linux: inotify tells of the sheet's reads, a pidfd of the child's end.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "wait.hpp"

#if __has_include(<sys/pidfd.h>)
// glibc 2.36's header declares its calls without C linkage for C++ (as
// Debian 12's cross compilers still have it).
extern "C" {
#include <sys/pidfd.h>
}
#else
// The C library before glibc 2.36 lacks it: the one call made by number.
#include <sys/syscall.h>
namespace {
int pidfd_open(pid_t pid, unsigned int flags) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, flags));
}
}  // namespace
#endif

namespace {

// Whether this process holds an inotify instance (see hold_watches_past_exit).
bool instances_held = false;

// The child of hold_watches_past_exit: lets the caller's streams go, then
// waits until the process whose pidfd *arg is has gone. Nothing but calls
// that only ask the kernel: another thread (GLib's) may hold a lock, and
// the memory is the parent's. The C library's poll, which the ports
// without a poll call of their own (arm64, riscv64) make with ppoll, takes
// no lock either.
int hold_until_gone(void* arg) {
    for (int fd = 0; fd <= 2; ++fd) {
        (void)close(fd);
    }
    pollfd gone = {*static_cast<const int*>(arg), POLLIN, 0};
    while (poll(&gone, 1, -1) < 0) {
    }
    _exit(0);
}

}  // namespace

take_watch watch_for_take(const std::string& file) {
    take_watch watch;
    if (file.empty()) {
        return watch;
    }
    // A read by any process counts, start's own too: nothing of start's
    // reads the file from here on.
    watch.queue = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch.queue >= 0) {
        instances_held = true;
        watch.file = inotify_add_watch(watch.queue, file.c_str(), IN_OPEN | IN_ACCESS);
    }
    return watch;
}

void end_watch(take_watch* watch) {
    // The inotify instance is left to hold_watches_past_exit to free.
    if (watch->child >= 0) {
        (void)close(watch->child);
    }
    *watch = take_watch{};
}

bool watch_child(take_watch* watch, pid_t pid) {
    // A descriptor that becomes readable when pid ends (Linux 5.3).
    watch->child = pidfd_open(pid, 0);
    return watch->child >= 0;
}

bool wait_for_event(const take_watch& watch, long ms) {
    pollfd fds[] = {{watch.file >= 0 ? watch.queue : -1, POLLIN, 0}, {watch.child, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(ms)) <= 0 || (fds[0].revents & POLLIN) == 0) {
        return false;
    }
    // Only the sheet is watched: any event is its open or read.
    alignas(inotify_event) char buffer[4096];
    bool read_it = false;
    while (read(watch.queue, buffer, sizeof buffer) > 0) {
        read_it = true;
    }
    return read_it;
}

void hold_watches_past_exit(bool gio_watched) {
    // Freeing an inotify instance with watches (this command's, and GIO's
    // own once it has looked up an application) waits for the kernel to
    // free them (a grace period of its read-copy-update, milliseconds on a
    // busy machine), and an exit does it before the caller learns of it.
    // Once something was watched, a child holds them too and lets them go
    // after this process has gone, on nobody's time.
    if (!instances_held && !gio_watched) {
        return;
    }
    const int self = pidfd_open(getpid(), 0);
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
