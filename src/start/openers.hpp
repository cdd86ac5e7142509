// The openers start can use, in one table, and the one it picks by the
// system and what is installed.
#pragma once

#include <span>
#include <string>

// Where an opener is the one to use.
enum class opener_system : unsigned char {
    macos,    // built for macOS
    wsl,      // Linux under Windows' subsystem for Linux, before the desktop's openers
    desktop,  // Linux and the BSDs with a desktop (and WSL without wslview)
};

struct opener {
    const char* name;  // the command on PATH; for GIO, the library's name in messages
    opener_system system;
    bool library;         // GLib's GIO, loaded into start: what start does not launch itself
    const char* install;  // how the no-opener message names it, nullptr to leave it out
    // The command of its kind that tells which entry it would run for a
    // file ("query filetype FILE", then "query default TYPE"), nullptr for
    // none.
    const char* tells_default;
};

// Every opener, in the order start tries them.
extern const std::span<const opener> openers;

struct opener_facts {
    bool macos = false;                           // built for macOS
    bool wsl = false;                             // running under Windows' subsystem for Linux
    bool gio = false;                             // GLib's GIO library can be loaded
    bool (*on_path)(const char* name) = nullptr;  // an executable of that name is on PATH
};

// The first opener of the table that the facts allow: macOS's own, then
// under WSL wslview, else GIO and the desktop's commands on PATH; nullptr
// when there is none.
const opener* choose_opener(const opener_facts& facts);

// The first command of the table on PATH that tells which entry its
// opener would run, nullptr for none.
const char* default_teller(const opener_facts& facts);

// What start says when there is no opener on this system.
std::string no_opener_message(bool macos);

// True when the kernel says it is macOS's (uname).
bool running_on_macos();

// True when the Linux kernel says it runs under WSL (a file read, no process).
bool running_under_wsl();
