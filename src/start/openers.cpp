/*
 * Picks what opens a file by walking one ordered table against the facts it is handed, where the
 * order of the rows is the order of preference. The choice, the command that tells the default and
 * the message for having no opener all read the same rows, so they cannot drift apart. The last
 * two functions ask the kernel which system this is.
 */
#include "openers.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "small_file.hpp"

namespace {

constexpr opener opener_rows[] = {
    {"open", opener_system::macos, false, "open", nullptr},
    {"wslview", opener_system::wsl, false, nullptr, nullptr},
    {"GIO", opener_system::desktop, true, "GLib's GIO (libglib2.0-0)", nullptr},
    {"kde-open", opener_system::desktop, false, "kde-open", nullptr},
    {"kde-open5", opener_system::desktop, false, nullptr, nullptr},
    {"xdg-open", opener_system::desktop, false, "xdg-open (xdg-utils)", "xdg-mime"},
};

}  // namespace

const std::span<const opener> openers = opener_rows;

const opener* choose_opener(const opener_facts& facts) {
    for (const opener& row : openers) {
        // Under WSL the desktop rows pass too, so without wslview on PATH the loop goes on to GIO
        // and the commands after it.
        const bool system = facts.macos ? row.system == opener_system::macos
                                        : row.system == opener_system::desktop ||
                                              (facts.wsl && row.system == opener_system::wsl);
        if (system && (row.library ? facts.gio : facts.on_path(row.name))) {
            return &row;
        }
    }
    return nullptr;
}

const char* default_teller(const opener_facts& facts) {
    for (const opener& row : openers) {
        if (!facts.macos && row.tells_default != nullptr && facts.on_path(row.tells_default)) {
            return row.tells_default;
        }
    }
    return nullptr;
}

std::string no_opener_message(bool macos) {
    std::vector<std::string> names;
    for (const opener& row : openers) {
        if ((row.system == opener_system::macos) == macos && row.install != nullptr) {
            names.emplace_back(row.install);
        }
    }
    if (macos) {
        // front() relies on the table having a macOS row with an install text.
        return "no program to open files with: " + names.front() + " is not on PATH";
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names read "A, B or C", two read "A or B".
        list += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return "no program to open files with: install " + list;
}

bool running_on_macos() {
    utsname system = {};
    return uname(&system) == 0 && std::strcmp(system.sysname, "Darwin") == 0;
}

bool running_under_wsl() {
    if (access("/proc/sys/fs/binfmt_misc/WSLInterop", F_OK) == 0) {
        return true;
    }
    // Zeroed and read one byte short, the text stays terminated; a failed read leaves it empty,
    // which means no WSL.
    char text[256] = {};
    (void)read_small_file(AT_FDCWD, "/proc/sys/kernel/osrelease", text, sizeof text - 1);
    return strcasestr(text, "microsoft") != nullptr;
}
