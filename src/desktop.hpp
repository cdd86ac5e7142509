// What the start command of Linux, the BSDs, WSL and macOS needs to know
// about the desktop: whether a display is there, which opener to use, and
// how to start the desktop's spreadsheet with the sheet's import options.
#pragma once

#include <string>
#include <vector>

// The options that make LibreOffice read the sheet without asking: comma
// (44) between cells, the double quote (34) around text, Shift_JIS (64),
// from line 1.
inline constexpr const char libreoffice_sheet_filter[] = "--infilter=CSV:44,34,64,1";

// How an X client fared with a display: let in, refused (or not reached),
// no answer in time, or not tried (no X client library here).
enum class x_answer : unsigned char { let_in, refused, silent, untried };

// Why no window can be opened with these settings (the values of DISPLAY,
// WAYLAND_DISPLAY and XDG_RUNTIME_DIR, each may be null), or "" when a
// display is there. A Wayland display counts when something accepts a
// connection on its socket; an X display when x_connect lets this user in
// with the user's X authority, over the network too. When x_connect cannot
// try, a local X display counts when its socket answers and one over the
// network is taken on trust.
std::string display_problem(const char* display, const char* wayland_display, const char* runtime_dir,
                            x_answer (*x_connect)(const char* display));

// The socket of a local X display such as ":0", ":1.0" or "unix:2", or ""
// for a display reached over the network or a name that is not one.
std::string x_display_socket(const char* display);

// Splits the Exec value of a desktop entry into its words, undoing the
// entry's double quotes and backslash escapes; false when it does not parse.
bool parse_desktop_exec(const std::string& exec, std::vector<std::string>* words);

// True when the program of a desktop entry's command is LibreOffice's own
// (libreoffice, soffice or localc, with or without a folder or a version
// number such as libreoffice7.4), which takes import options; not a
// sandbox launcher (flatpak, snap, env ...) that stands in front of it.
bool is_libreoffice_program(const std::string& program);

// The command of a desktop entry with file in place of its file or URL
// field code (%f %F %u %U), extra just before it, and the other field codes
// dropped; file and extra are appended when the entry names no file.
std::vector<std::string> command_for_file(const std::vector<std::string>& exec_words, const std::string& file,
                                          const std::string& extra);

// The openers start can use, in the order it tries them.
enum class opener { mac_open, wslview, gio, kde_open, kde_open5, xdg_open, none };

struct opener_facts {
    bool macos = false;                           // built for macOS
    bool wsl = false;                             // running under Windows' subsystem for Linux
    bool gio = false;                             // GLib's GIO library can be loaded
    bool (*on_path)(const char* name) = nullptr;  // an executable of that name is on PATH
};

// macOS: open. WSL: wslview when it is installed. Else GIO, then the first
// of kde-open, kde-open5 and xdg-open on PATH; none when nothing is there.
opener choose_opener(const opener_facts& facts);

// The command that stands for an opener, as named on PATH.
const char* opener_command(opener which);

// True when the Linux kernel says it runs under WSL (a file read, no process).
bool running_under_wsl();

// The entries of a colon-separated list such as PATH, empty ones included.
std::vector<std::string> split_list(const std::string& list);

// True when PATH holds an executable called name.
bool on_path(const char* name);
