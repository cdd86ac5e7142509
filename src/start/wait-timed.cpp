// Elsewhere: nothing tells of reads or of the child's end, so the wait
// looks every millisecond.
#include <cerrno>
#include <ctime>

#include "wait.hpp"

take_watch watch_for_take(const std::string& /*file*/) {
    return {};
}

void end_watch(take_watch* watch) {
    *watch = take_watch{};
}

bool watch_child(take_watch* /*watch*/, pid_t /*pid*/) {
    return false;
}

bool wait_for_event(const take_watch& /*watch*/, long ms) {
    timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return false;
}

void hold_watches_past_exit(bool /*gio_watched*/) {}
