// Launching what opens a file: detached from this command, with its
// messages kept aside to explain an early failure.
#pragma once

#include <sys/types.h>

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

// Waits the grace time for the child pid, which was started to open name:
// its status when it fails by then, reported with what it printed; 0 when
// it is still running then (left to run on its own) or ended well, or as
// soon as the file lock ("" for none) appears, made since the call: the
// application has the file then.
int wait_for_early_failure(pid_t pid, int messages, const std::string& who, const std::string& name,
                           const std::string& lock = "");

// Runs command in a session of its own with /dev/null as input and the
// message file as output. Returns its status when it ends within the grace
// time, 0 when it is still running then (left to run on its own) or has
// made lock, 127 when it cannot be started.
int run_detached(const std::vector<std::string>& command, int messages, const std::string& name,
                 const std::string& lock = "");
