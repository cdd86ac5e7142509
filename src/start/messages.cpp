/*
 * Turns each outcome of a run into a line on standard error and returns the exit status that goes
 * with it, so that a caller can report and return in one expression. Most texts pass through
 * line_of, which adds the prefix and escapes the rest, and are then written by say. The texts for
 * a stalled or failing GLib are only built here, for the caller to hand on before the trouble can
 * happen.
 */
#include "messages.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "display.hpp"
#include "shown_text.hpp"

namespace {

// Where start's own messages go: the caller's standard error.
constexpr int report_fd = 2;

// The limit on resource, in units of unit.
std::string limit_of(int resource, rlim_t unit = 1) {
    // Zeroed first, so a failed getrlimit reads as a limit of 0.
    rlimit limit = {};
    (void)getrlimit(resource, &limit);
    // Rounds down: 1048000 bytes in units of 1024 gives 1023.
    return std::to_string(limit.rlim_cur / unit);
}

// "start: text" and a new line, text shown.
std::string line_of(const std::string& text) {
    std::string line = "start: ";
    const std::size_t prefix = line.size();
    // Room for the longest escaped form, as shown_text writes through a bare pointer and cannot
    // grow the string; the second resize cuts it back to the end that shown_text returns.
    line.resize(prefix + shown_bytes_per_byte * text.size() + 1);
    line.resize(
        static_cast<std::size_t>(shown_text(text.data(), text.size(), line.data() + prefix) - line.data()));
    // Added after the escaping, so that it stays a real line break.
    return line + "\n";
}

}  // namespace

void say(const std::string& text) {
    const std::string line = line_of(text);
    // A message that cannot be written (a standard error nobody reads)
    // never changes the status.
    (void)!write(report_fd, line.data(), line.size());
}

namespace {

int said(const std::string& text, int status = 1) {
    say(text);
    return status;
}

}  // namespace

int say_usage() {
    // Carries its own prefix, so it bypasses say; the write leaves out the array's closing NUL.
    static constexpr char usage[] = "usage: start FILE...\n";
    (void)!write(report_fd, usage, sizeof usage - 1);
    return 2;
}

int say_no_display(const std::string& name, const std::string& problem) {
    return said("no display to open " + name + " on: " + problem);
}

int say_no_opener(const std::string& message) {
    return said(message, 127);
}

int say_no_application(const std::string& name, const std::string& type) {
    return said("no application is registered for " + name + " (" + type + ")");
}

int say_no_command(const std::string& name, const std::string& id) {
    return said("cannot open " + name + ": its application " + id + " has no command (Exec) that can be run");
}

int say_no_room_for_glib(const std::string& name, glib_room room) {
    const std::string cannot = "cannot open " + name + ": ";
    switch (room) {
        case glib_room::descriptors:
            return said(cannot + too_few_descriptors("start GLib"));
        case glib_room::processes:
            return said(cannot + "too few processes allowed to start GLib's threads (ulimit -u)");
        case glib_room::memory:
            return said(cannot + "too little memory allowed to start GLib's threads (limit " +
                        limit_of(RLIMIT_AS, 1024) + " KiB, ulimit -v)");
        // Nothing is lacking, so no message is said, yet the status is still 1.
        case glib_room::enough:
            break;
    }
    return 1;
}

int say_cannot_start(const std::string& name, const std::string& program, int error) {
    const std::string cannot = "cannot open " + name + ": ";
    // Shortages give 1, any other error 127: main passes ENOENT for a program it did not find,
    // which ends in the default case.
    switch (error) {
        case EAGAIN:
            return said(cannot + "too few processes allowed to start " + program + " (ulimit -u)");
        case ENOMEM:
            return said(cannot + "too little memory to start " + program);
        case EMFILE:
        case ENFILE:
            return said(cannot + too_few_descriptors("start " + program));
        default:
            return said("cannot run " + program + " to open " + name + ": " + std::strerror(error), 127);
    }
}

int say_cannot_open(const std::string& name, const std::string& reason) {
    return said("cannot open " + name + ": " + reason);
}

std::string gio_stalled_text(const std::string& name) {
    return line_of("cannot open " + name +
                   ": GIO's launch did not return within 3 seconds (the session bus, "
                   "DBUS_SESSION_BUS_ADDRESS, does not answer)");
}

std::string glib_failure_text(const std::string& name) {
    const std::string line = line_of("cannot open " + name + ": GLib cannot go on: ");
    // Drops the new line, so that GLib's reason continues the same line.
    return line.substr(0, line.size() - 1);
}

int say_failure(const std::string& who, const std::string& name, const std::string& printed, int status) {
    // With nothing printed, status 3 gives "(status 3)" in start's own line; otherwise the
    // program's output goes out as it stands, without the prefix.
    if (printed.empty()) {
        return said(who + " could not open " + name + " (status " + std::to_string(status) + ")", status);
    }
    (void)!write(report_fd, printed.data(), printed.size());
    return status;
}

// Returns no status, as main goes on to launch the application after it.
void say_left_open(const std::string& name) {
    say("LibreOffice ended with " + name + " open: when it offers to recover it, choose Discard in its " +
        "Document Recovery, as " + name + " already holds the new month");
}
