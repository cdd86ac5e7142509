#include "messages.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shown_text.hpp"

namespace {

// Where start's own messages go: the caller's standard error.
constexpr int report_fd = 2;

std::string limit_of(int resource) {
    rlimit limit = {};
    (void)getrlimit(resource, &limit);
    return std::to_string(limit.rlim_cur);
}

// "start: text" and a new line, text shown.
std::string line_of(const std::string& text) {
    std::string line = "start: ";
    const std::size_t prefix = line.size();
    line.resize(prefix + shown_bytes_per_byte * text.size() + 1);
    line.resize(
        static_cast<std::size_t>(shown_text(text.data(), text.size(), line.data() + prefix) - line.data()));
    return line + "\n";
}

}  // namespace

void say(const std::string& text) {
    const std::string line = line_of(text);
    // A message that cannot be written (a standard error nobody reads)
    // never changes the status.
    (void)!write(report_fd, line.data(), line.size());
}

int say_usage() {
    static constexpr char usage[] = "usage: start FILE...\n";
    (void)!write(report_fd, usage, sizeof usage - 1);
    return 2;
}

int say_no_display(const std::string& name, const std::string& problem) {
    say("no display to open " + name + " on: " + problem);
    return 1;
}

int say_display_unchecked(const std::string& name, const std::string& problem) {
    say("cannot open " + name + ": " + problem);
    return 1;
}

int say_no_opener(const std::string& message) {
    say(message);
    return 127;
}

int say_no_application(const std::string& name, const std::string& type) {
    say("no application is registered for " + name + " (" + type + ")");
    return 1;
}

int say_no_command(const std::string& name, const std::string& id) {
    say("cannot open " + name + ": its application " + id + " has no command (Exec) that can be run");
    return 1;
}

int say_no_room_for_glib(const std::string& name, glib_room room) {
    switch (room) {
        case glib_room::descriptors:
            say("cannot open " + name + ": too few file descriptors to start GLib (limit " +
                limit_of(RLIMIT_NOFILE) + ", ulimit -n)");
            break;
        case glib_room::processes:
            say("cannot open " + name + ": too few processes allowed to start GLib's threads (ulimit -u)");
            break;
        case glib_room::memory: {
            rlimit memory = {};
            (void)getrlimit(RLIMIT_AS, &memory);
            say("cannot open " + name + ": too little memory allowed to start GLib's threads (limit " +
                std::to_string(memory.rlim_cur / 1024) + " KiB, ulimit -v)");
            break;
        }
        case glib_room::enough:
            break;
    }
    return 1;
}

int say_cannot_start(const std::string& name, const std::string& program, int error) {
    switch (error) {
        case EAGAIN:
            say("cannot open " + name + ": too few processes allowed to start " + program + " (ulimit -u)");
            return 1;
        case ENOMEM:
            say("cannot open " + name + ": too little memory to start " + program);
            return 1;
        case EMFILE:
        case ENFILE:
            say("cannot open " + name + ": too few file descriptors to start " + program + " (limit " +
                limit_of(RLIMIT_NOFILE) + ", ulimit -n)");
            return 1;
        default:
            say("cannot run " + program + " to open " + name + ": " + std::strerror(error));
            return 127;
    }
}

int say_gio_failed(const std::string& name, const std::string& reason) {
    say("cannot open " + name + ": " + reason);
    return 1;
}

std::string gio_stalled_text(const std::string& name) {
    return line_of("cannot open " + name +
                   ": GIO's launch did not return within 3 seconds (the session bus, "
                   "DBUS_SESSION_BUS_ADDRESS, does not answer)");
}

std::string glib_failure_text(const std::string& name) {
    const std::string line = line_of("cannot open " + name + ": GLib cannot go on: ");
    return line.substr(0, line.size() - 1);
}

int say_failure(const std::string& who, const std::string& name, const std::string& printed, int status) {
    if (!printed.empty()) {
        (void)!write(report_fd, printed.data(), printed.size());
    } else {
        say(who + " could not open " + name + " (status " + std::to_string(status) + ")");
    }
    return status;
}

void say_left_open(const std::string& name) {
    say("LibreOffice ended with " + name + " open: when it offers to recover it, choose Discard in its " +
        "Document Recovery, as " + name + " already holds the new month");
}
