// Whether a window can be opened: the display that DISPLAY or
// WAYLAND_DISPLAY names, and whether it lets this user in. Every check
// waits a few seconds at most.
#pragma once

#include <string>

// How an X client fared with a display: let in, refused (or not reached),
// no answer in time, not tried (no X client library here), or not tried
// for lack of descriptors or of processes.
enum class x_answer : unsigned char { let_in, refused, silent, untried, no_descriptors, no_processes };

// What the check found: a display (problem ""), none (problem says why),
// or none that could be checked (unchecked: problem says what was short).
struct display_verdict {
    std::string problem;
    bool unchecked = false;
};

struct x_check;

// How an X client fares with display: the answer of the check early
// begun (when one runs), else of one made now.
using x_client = x_answer (*)(const char* display, x_check* early);

// The verdict for these settings (the values of DISPLAY, WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR and XAUTHORITY, each may be null). A Wayland display
// counts when its socket lies in a folder of this user's own with mode
// 0700 (as XDG_RUNTIME_DIR must be) and its compositor answers the first
// request within the bound (a socket that accepts and never answers does
// not count); an X display when x_connect lets this user in with the
// user's X authority, over the network too, an authority that is no
// regular file or too large to be one being named as such. When x_connect
// cannot try, a local X display counts when its socket answers and one
// over the network is taken on trust. Every connect and answer counts in
// the bound of 3 seconds, which a listener that never accepts cannot
// stretch.
display_verdict check_display(const char* display, const char* wayland_display, const char* runtime_dir,
                              const char* xauthority, x_client x_connect, x_check* early);

// "too few file descriptors to WHAT (limit N, ulimit -n)", as start says
// it wherever it is short of them.
std::string too_few_descriptors(const std::string& what);

// The socket of a local X display such as ":0", ":1.0" or "unix:2", or ""
// for a display reached over the network or a name that is not one.
std::string x_display_socket(const char* display);

// x_connect in two steps, so that the X server's answer is waited for while
// start does the rest: the connection made in a child of its own with
// libxcb's calls (the child loads libxcb itself, unless this process has
// loaded it as library: so begun before this process has threads), and
// the answer taken later, waiting a few seconds at most.
struct x_check {
    int pid = -1;     // the child, -1 when none runs
    int answer = -1;  // the pipe it answers on
    int error = 0;    // why no child could be started (an errno), 0 for none
};
x_check begin_x_check(const char* display, void* library = nullptr);
x_answer end_x_check(x_check* check);
// Ends a check whose answer is not wanted (nothing when none runs).
void drop_x_check(x_check* check);

// The x_client of a run: connects to display as an X client does, with the
// user's X authority, through libxcb when it is there, for a few seconds
// at most; or takes the answer of early, where it runs.
x_answer x_answer_for(const char* display, x_check* early);
