#include "wait.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <ctime>

#include "exit_status.hpp"

namespace {

// How long a child may take to fail before it is taken to have opened the
// file; xdg-open and a first LibreOffice stay for as long as the
// application does. An application that has the file reads it well
// within the first; where only the child's end can tell, the second:
// xdg-open tries its fallbacks, Perl programs among them, before it gives
// up, half a second on an idle machine and over a second on a busy one.
constexpr long failure_grace_ms = 1000;
constexpr long end_only_grace_ms = 3000;

}  // namespace

long ms_since(const timespec& since) {
    timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

child_end wait_for_child(pid_t pid, take_watch* watch, const lock_watch* lock) {
    // The lock is no event of its own (its folder is not watched: in a
    // large or busy one that costs every run): it is looked at, as the file
    // it is, whenever the wait wakes, the child's end included, and every
    // millisecond where the sheet's reads cannot be watched. LibreOffice
    // reads the sheet before it makes its lock.
    const bool poll_lock = lock != nullptr && watch->file < 0;
    // Where the kernel cannot tell of the child's end, it is looked at
    // every millisecond too.
    const bool told = watch_child(watch, pid) && !poll_lock;
    const long grace_ms = watch->file < 0 && lock == nullptr ? end_only_grace_ms : failure_grace_ms;
    timespec began = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &began);
    for (;;) {
        const long left = grace_ms - ms_since(began);
        // A read of the file or the lock before the child's end: it had
        // the file then.
        if (wait_for_event(*watch, std::max(0L, told ? left : std::min(left, 1L))) ||
            (lock != nullptr && lock_made_since(lock->path, lock->before))) {
            return {};
        }
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            const int code = exit_status_of(status);
            return {true, code != 0, code};
        }
        if (done < 0 || left <= 0) {
            return {};
        }
    }
}
