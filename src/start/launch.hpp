// Launching what opens a file: detached from this command, with its
// messages kept aside to explain an early failure.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

// Writes "start: text" to this command's standard error.
void say(const std::string& text);

// Sleeps ms milliseconds, whatever signals come.
void sleep_ms(long ms);

// A file for the messages of what runs, read back when it fails. Anonymous
// and sealed at a fixed size where the system has that; else unlinked at
// once from TMPDIR or /tmp; else /dev/null, as the messages only explain a
// failure.
int open_message_file();

// Everything written to the message file since the last call.
std::string take_messages(int fd);

// What tells start that the application has the file: a read of the file
// itself, or the lock that LibreOffice makes beside it. Set up right before
// the launch, so that nothing start or an opener read before counts.
struct take_watch {
    int fd = -1;       // the inotify instance or kqueue, -1 where there is none
    int file = -1;     // the file's watch (inotify) or descriptor (kqueue), -1 for none
    int folder = -1;   // the same for the lock's folder
    std::string lock;  // the lock's name, "" for none
    timespec since{};  // when the watch was set up (the wall clock, as files' times have it)
};

// Watches file ("" for none: an opener that reads it before it runs the
// application) for reads and lock ("" for none) for being made.
take_watch watch_for_take(const std::string& file, const std::string& lock);
void end_watch(take_watch* watch);

// Waits for the child pid, which was started to open name, at most the
// grace time: its status when it fails by then, reported with what it
// printed; 0 when it ends well, as soon as the watch sees the application
// take the file, or when it is still running at the end of the grace time
// (left to run on its own).
int wait_for_early_failure(pid_t pid, int messages, const std::string& who, const std::string& name,
                           const take_watch& watch);

// Runs command in a session of its own with /dev/null as input and the
// message file as output, and waits for it as above, the reads of
// reads_of and the making of lock ("" for none) ending the wait. Returns
// its status when it fails, 0 when it does not, 127 when it cannot be
// started.
int run_detached(const std::vector<std::string>& command, int messages, const std::string& name,
                 const std::string& reads_of = "", const std::string& lock = "");

// Ends this process with status at once (no destructors, atexit or
// library teardown), the inotify instances it holds freed after its end.
[[noreturn]] void exit_now(int status);
