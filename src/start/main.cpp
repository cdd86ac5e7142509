// start FILE...
//
// Opens each FILE with the application that the desktop associates with
// its type, judged by the file name's extension as a file manager judges
// it, and returns while the application stays open: the start command of
// Windows' cmd, for Linux, the BSDs, WSL and macOS. rururid runs it as
// "start nolt.csv".
//
// Openers, in order: open on macOS; wslview under WSL when it is installed;
// else GLib's GIO, loaded into this process (the desktop's own choice of
// application, at the cost of one GLib start), then kde-open, kde-open5 and
// xdg-open. When the desktop's application for a .csv file is LibreOffice,
// its own command is run with the sheet's import options, so that the sheet
// opens as a sheet instead of behind an import dialog.
//
// Never waits for the application: what runs gets a session of its own,
// /dev/null as input and a private file of fixed size (not a pipe) as
// output, none of this command's other descriptors, and is left running on
// its own when it has not failed within a moment.
//
// Exit status: 0 when every file was handed over; otherwise that of the
// first failure: 1 when there is no display, no application or too tight a
// limit on descriptors or processes, 127 when
// there is no opener or it cannot be run, the opener's own status when it
// fails, 2 for a wrong call.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__APPLE__)
#include <limits.h>
#include <mach-o/dyld.h>
#endif

#include "display.hpp"
#include "gio.hpp"
#include "launch.hpp"
#include "openers.hpp"
#include "standard_streams.hpp"

namespace {

// rururid puts this command's folder first on PATH to find it; the openers
// and the application get the caller's PATH back. That entry may be a
// /proc/self/fd name, which in another process means another folder.
void leave_own_folder_off_path() {
    const char* path = std::getenv("PATH");
    const std::string value = path != nullptr ? path : "";
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0) {
        return;
    }
    struct stat own = {};
    struct stat first = {};
#if defined(__linux__)
    const bool known = stat("/proc/self/exe", &own) == 0;
#elif defined(__APPLE__)
    char executable[PATH_MAX];
    uint32_t size = sizeof executable;
    const bool known = _NSGetExecutablePath(executable, &size) == 0 && stat(executable, &own) == 0;
#else
    const bool known = false;
#endif
    if (known && stat((value.substr(0, colon) + "/start").c_str(), &first) == 0 &&
        first.st_dev == own.st_dev && first.st_ino == own.st_ino) {
        (void)setenv("PATH", value.substr(colon + 1).c_str(), 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    open_standard_streams();
    if (argc < 2) {
        (void)std::fputs("usage: start FILE...\n", stderr);
        return 2;
    }
    leave_own_folder_off_path();
    opener_facts facts;
#if defined(__APPLE__)
    facts.macos = true;
#endif
    facts.on_path = on_path;
    facts.wsl = !facts.macos && running_under_wsl();
    gio_api gio = {};
    // Loaded only where it is the one to use, and tried for room before
    // GLib runs at all.
    facts.gio = !facts.macos && !(facts.wsl && on_path("wslview")) && load_gio(&gio);
    if (facts.gio) {
        const std::string problem = glib_room_problem();
        if (!problem.empty()) {
            say("cannot open " + std::string(argv[1]) + ": " + problem);
            return 1;
        }
    }
    const opener chosen = choose_opener(facts);
    if (chosen == opener::none) {
        say(facts.macos ? "no program to open files with: open is not on PATH"
                        : "no program to open files with: install GLib's GIO (libglib2.0-0), kde-open or "
                          "xdg-open (xdg-utils)");
        return 127;
    }
    if (chosen != opener::mac_open && chosen != opener::wslview) {
        const std::string problem = display_problem(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                                    std::getenv("XDG_RUNTIME_DIR"), x_connect);
        if (!problem.empty()) {
            say("no display to open " + std::string(argv[1]) + " on: " + problem);
            return 1;
        }
    }

    const int messages = open_message_file();

    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // A name that starts with a dash must not read as an option.
        if (name[0] == '-') {
            name.insert(0, "./");
        }
        int status = chosen == opener::gio ? open_with_gio(gio, name, messages)
                                           : open_with_command(chosen, name, messages);
        if (status != 0 && result == 0) {
            result = status;
        }
    }
    return result;
}
