// macOS and the BSDs: kqueue tells of the child's end and, where the
// kernel reports opens and reads of a file (FreeBSD), of the sheet's.
#include <fcntl.h>
#include <sys/event.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "wait.hpp"

take_watch watch_for_take(const std::string& file) {
    take_watch watch;
    watch.queue = kqueue();
    if (watch.queue < 0) {
        return watch;
    }
    (void)fcntl(watch.queue, F_SETFD, FD_CLOEXEC);
#if defined(NOTE_OPEN) && defined(NOTE_READ)
    if (!file.empty()) {
        int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct kevent change = {};
        // EV_CLEAR resets the event once it is fetched, so a later wait reports only new opens and
        // reads. The descriptor has to stay open in the watch, as closing it would drop the event
        // from the queue.
        EV_SET(&change, static_cast<uintptr_t>(fd), EVFILT_VNODE, EV_ADD | EV_CLEAR, NOTE_OPEN | NOTE_READ, 0,
               nullptr);
        if (fd >= 0 && kevent(watch.queue, &change, 1, nullptr, 0, nullptr) != 0) {
            (void)close(fd);
            fd = -1;
        }
        watch.file = fd;
    }
#else
    // macOS tells of no reads.
    (void)file;
#endif
    return watch;
}

void end_watch(take_watch* watch) {
    for (const int fd : {watch->file, watch->queue}) {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
    *watch = take_watch{};
}

// False when there is no queue or the kernel refuses the pid, and then no wait is cut short by the
// child's end.
bool watch_child(take_watch* watch, pid_t pid) {
    struct kevent change = {};
    EV_SET(&change, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    return watch->queue >= 0 && kevent(watch->queue, &change, 1, nullptr, 0, nullptr) == 0;
}

bool wait_for_event(const take_watch& watch, long ms) {
    // 1500 ms becomes 1 s and 500000000 ns.
    const timespec timeout = {ms / 1000, (ms % 1000) * 1000000L};
    if (watch.queue < 0) {
        timespec pause = timeout;
        // nanosleep writes the time left back into pause, so a signal does not shorten the wait.
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        return false;
    }
    struct kevent events[4];
    const int got = kevent(watch.queue, nullptr, 0, events, 4, &timeout);
    // The child's end wakes the wait early but does not count as a take: false may mean that, a
    // timeout or a failed kevent, so the caller has to check the child itself.
    for (int i = 0; i < got; ++i) {
        if (events[i].filter == EVFILT_VNODE && static_cast<int>(events[i].ident) == watch.file) {
            return true;
        }
    }
    return false;
}

void hold_watches_past_exit(bool /*gio_watched*/) {}
