// Runs a program as a user would and collects what it did.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

struct process_request {
    std::string program;                 // path, or a name looked up on PATH
    std::vector<std::string> arguments;  // argv[0] first; empty gives argc 0
    std::string folder;                  // working directory
    std::vector<std::string> set_env;    // NAME=VALUE over the inherited ones; the last wins
    std::vector<std::string> unset_env;  // NAME
    int timeout_seconds = 120;
    bool stdout_unread = false;  // standard output a pipe whose reader has gone
    int umask = -1;              // the umask to run with, or -1 for this process's
};

struct process_result {
    int status = -1;  // exit code, 128 + signal when killed, -1 when not started
    bool timed_out = false;
    double seconds = 0;
    std::string out;
    std::string err;
};

// Standard input is /dev/null; standard output and error are pipes that are
// read until both close, so a child that leaves them open to a grandchild
// keeps this waiting until the timeout.
process_result run_process(const process_request& request);

// Runs a command (its name looked up on PATH, then its arguments) and
// returns its status.
int run_command(const std::vector<std::string>& command);

// The same run in a mount namespace of its own, where each bind's first
// file stands over its second (needs root, as CI and the developers have).
process_request with_binds(const process_request& request,
                           const std::vector<std::pair<std::string, std::string>>& binds);

// The same run on a system without GLib's GIO: its library is hidden from
// the dynamic loader.
process_request without_gio(const process_request& request);

// The same run under strace with options before the program; LeakSanitizer,
// which cannot work under ptrace, is turned off for it in a sanitizer build.
process_request under_strace(const process_request& request, const std::vector<std::string>& options);

// The same run with LeakSanitizer off in a sanitizer build (it needs ptrace
// and a thread of its own at the end).
process_request without_leak_check(const process_request& request);

// Starts a program in the background, its output to out_file, in a process
// group of its own; returns its pid or -1.
int start_background(const process_request& request, const std::string& out_file);
// start_background for an X server started with -displayfd 1: waits for
// the display's number, which it prints on a line of its own among its
// messages, and sets *number to it ("" when none came).
int start_x_server(const process_request& request, const std::string& out_file, std::string* number);
// Ends a background program and everything in its process group by id.
void stop_background(int pid);

// Ends a process that is no child of this one, by id, as a crash ends it,
// and removes the Unix sockets in /tmp that it listened on and so leaves
// behind (LibreOffice's OSL_PIPE_*, which go to /tmp whatever TMPDIR says).
void kill_leaving_nothing(int pid);

// Ids of the processes whose environment holds entry (NAME=VALUE).
std::vector<int> processes_with_env(const std::string& entry);

// A listening Unix socket at path, as a display server has one; its fd.
int listen_on_socket(const std::string& path, int backlog = 64);

// A connection to the Unix socket at path, made without waiting; -1 for none.
int connect_to_socket(const std::string& path);

// A fresh empty folder under the system's temporary folder.
std::string make_temp_folder();
void remove_tree(const std::string& path);

// A PATH for the tests' programs: one folder with the programs of the PATH
// the tests were started with, except the openers that start would pick
// over a test's own (kde-open, wslview and the like, where a developer has
// them); xdg-open stays, as the tests' real one.
std::string tools_path();

// Seconds since 1970 on the kernel's clock, as the programs the tests start
// see it: a faketime that the tests run under does not reach them.
std::time_t kernel_time();

// text as a regular expression matches it, letter for letter.
std::string regex_quoted(const std::string& text);

std::string read_file(const std::string& path);
// Waits for a file that a program started in the background will write and
// returns its bytes, or "" when it has not come within the time.
std::string wait_for_file(const std::string& path, int seconds = 20);
void write_file(const std::string& path, const std::string& bytes, bool executable = false);
bool file_exists(const std::string& path);
