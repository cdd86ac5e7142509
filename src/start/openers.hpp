// The openers start can use and the one it picks, by the system and what
// is installed.
#pragma once

#include <string>
#include <vector>

// The openers start can use, in the order it tries them.
enum class opener : unsigned char { mac_open, wslview, gio, kde_open, kde_open5, xdg_open, none };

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

// Hands name to the opener which (not GIO), or, for a .csv file that
// xdg-open would open in LibreOffice, runs LibreOffice with the sheet's
// import options. Returns the status.
int open_with_command(opener which, const std::string& name, int messages);
