// start FILE...
//
// Opens each FILE with the application that the desktop associates with
// its type, judged by the file name's extension as a file manager judges
// it, and returns while the application stays open: the start command of
// Windows' cmd, for Linux, the BSDs, WSL and macOS. rururid runs it as
// "start nolt.csv".
//
// Openers (openers.cpp, one table): open on macOS; wslview under WSL when
// it is installed; else GLib's GIO, loaded into this process (the desktop's
// own choice of application, at the cost of one GLib start), then kde-open,
// kde-open5 and xdg-open. For a .csv file the desktop's application is
// looked at first (applications.cpp, one table), read by hand as GIO reads
// it, so that one of the table runs without GIO loaded at all: LibreOffice
// is run with the sheet's import options, a text editor with its character
// set, and Gnumeric gives way to LibreOffice Calc, so that the sheet opens
// readable. The X server is asked whether it lets the user in by a child
// begun first, its answer taken before the first launch.
//
// Never waits for the application: what runs gets a session of its own,
// /dev/null as input and a private file of fixed size (not a pipe) as
// output, none of this command's other descriptors, and is left running on
// its own once it has the file (it has read it, or LibreOffice has locked
// it) or has not failed within a moment.
//
// Exit status: 0 when every file was handed over; otherwise that of the
// first failure: 1 when there is no display, no application or too tight a
// limit on descriptors or processes, 127 when
// there is no opener or it cannot be run, the opener's own status when it
// fails, 2 for a wrong call.
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "applications.hpp"
#include "associations.hpp"
#include "desktop_entries.hpp"
#include "display.hpp"
#include "exec_line.hpp"
#include "gio.hpp"
#include "launch.hpp"
#include "lock_name.hpp"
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

// The lock file that LibreOffice makes beside the file that name leads to
// once it has the file open.
std::string libreoffice_lock_for(const std::string& name) {
    char resolved[PATH_MAX];
    const std::string full = absolute(name);
    const std::string path = realpath(name.c_str(), resolved) != nullptr ? resolved
                             : full.empty()                              ? name
                                                                         : full;
    std::string lock(lock_name_size(path.size()), '\0');
    lock_file_name(path.data(), path.size(), lock.data());
    lock.pop_back();
    return lock;
}

bool is_csv(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".csv") == 0;
}

// LibreOffice Calc's entry, in any packaging, with its command for file.
calc_entry find_calc(const gio_api* gio, const std::string& file) {
    calc_entry calc;
    for (const char* id : calc_entry_ids) {
        const desktop_entry entry = read_desktop_entry(id);
        if (gio != nullptr ? gio_entry_command(*gio, id, file, &calc.words)
                           : entry_command(entry, file, &calc.words)) {
            calc.is = calc_entry::state::installed;
            return calc;
        }
        if (entry.found && entry.hidden) {
            calc.is = calc_entry::state::hidden;
        }
    }
    return calc;
}

// The desktop's application for a .csv file and its command for file, as
// GIO finds them; false when it has none.
bool gio_csv_command(const gio_api& gio, const std::string& name, const std::string& file,
                     std::vector<std::string>* words) {
    std::string type;
    std::string problem;
    return gio_default_command(gio, name, file, &type, words, &problem) && canonical_type(type) == "text/csv";
}

// --- Once per run: the X check begun before anything is loaded, its
// answer taken where the display is first needed, and the end.
x_check early_x;
const char* first_name = "";  // the first file, as the messages about the run name it
bool display_checked = false;

bool is_set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

x_answer early_x_answer(const char* display) {
    return early_x.pid >= 0 ? end_x_check(&early_x) : x_connect(display);
}

// Ends start once its last message is written: what it loaded (GLib and
// its threads) is not taken down first.
[[noreturn]] void finish(int status) {
    drop_x_check(&early_x);
    exit_now(status);
}

// Ends the run with 1 when no window can be opened, saying why; looked at
// once, before the first launch or message about a file.
void need_display() {
    if (display_checked) {
        return;
    }
    display_checked = true;
    const std::string problem =
        display_problem(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                        std::getenv("XDG_RUNTIME_DIR"), std::getenv("XAUTHORITY"), early_x_answer);
    // Not asked for when Wayland answered or the X authority is unusable.
    drop_x_check(&early_x);
    if (!problem.empty()) {
        say("no display to open " + std::string(first_name) + " on: " + problem);
        finish(1);
    }
}

// The opener to use, GIO loaded where it is the one: ends the run when it
// cannot start or there is none.
const opener* pick_opener(opener_facts facts, bool desktop, gio_api* gio) {
    // Tried for room before GLib runs at all.
    facts.gio = desktop && load_gio(gio);
    if (facts.gio) {
        const std::string problem = glib_room_problem();
        if (!problem.empty()) {
            say("cannot open " + std::string(first_name) + ": " + problem);
            finish(1);
        }
    }
    const opener* chosen = choose_opener(facts);
    if (chosen == nullptr) {
        say(no_opener_message(facts.macos));
        finish(127);
    }
    return chosen;
}

// The plan for a .csv file whose desktop application start runs itself
// (one of the applications' table), read by hand as GIO reads the
// desktop's choice; false when GIO or the opener is to find and launch it.
bool plan_by_hand(const std::string& name, const std::string& file, launch_plan* plan) {
    std::vector<std::string> words;
    if (!entry_command(read_desktop_entry(default_application("text/csv")), file, &words)) {
        return false;
    }
    const application* found = find_application(words);
    if (found == nullptr) {
        return false;
    }
    *plan = plan_for(words, file, name, found->option == nullptr ? find_calc(nullptr, file) : calc_entry{});
    return !plan->argv.empty() || plan->refusal != 0;
}

// Carries out the plan for the desktop's application for name. Returns the status.
int run_plan(const launch_plan& plan, const std::string& name, int messages) {
    need_display();
    if (!plan.note.empty()) {
        say(plan.note);
    }
    if (plan.refusal != 0) {
        return plan.refusal;
    }
    // The application has the sheet once it reads it or, LibreOffice, locks it.
    return run_detached(plan.argv, messages, name, name,
                        plan.wait_for_lock ? libreoffice_lock_for(name) : "");
}

// Opens name with the chosen opener: the plan for a .csv file's
// application where start hands it the sheet itself, else the opener's
// own launch. The desktop's choice, read by hand, was none of the table's
// (see plan_by_hand); GIO, where it is the opener, is asked once more, as
// its answer is the one the desktop goes by. Returns the status.
int open_file(const opener& chosen, const gio_api& gio, const std::string& name, const std::string& full,
              int messages) {
    const std::string file = full.empty() ? name : full;
    std::vector<std::string> words;
    if (is_csv(name) && chosen.library && gio_csv_command(gio, name, file, &words)) {
        const application* found = find_application(words);
        const calc_entry calc =
            found != nullptr && found->option == nullptr ? find_calc(&gio, file) : calc_entry{};
        const launch_plan plan = plan_for(words, file, name, calc);
        if (!plan.argv.empty() || plan.refusal != 0) {
            return run_plan(plan, name, messages);
        }
    }
    if (chosen.system == opener_system::desktop) {
        need_display();
    }
    if (chosen.library) {
        if (full.empty()) {
            // GIO hands over full names (URIs) only.
            std::string type;
            std::string problem;
            if (!gio_default_command(gio, name, name, &type, &words, &problem)) {
                say(problem);
                return 1;
            }
            return run_detached(words, messages, name, name);
        }
        return launch_with_gio(gio, name, file, messages);
    }
    // The opener may read the file itself first (its type): only its end counts.
    return run_detached({chosen.name, name}, messages, name);
}

}  // namespace

int main(int argc, char** argv) {
    open_standard_streams();
    // A message that cannot be written (a standard error nobody reads)
    // never changes the status; the applications get SIGPIPE back.
    (void)signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        (void)std::fputs("usage: start FILE...\n", stderr);
        return 2;
    }
    leave_own_folder_off_path();
    first_name = argv[1];
    opener_facts facts;
#if defined(__APPLE__)
    facts.macos = true;
#endif
    facts.on_path = on_path;
    facts.wsl = !facts.macos && running_under_wsl();
    // Where the desktop's openers and GIO are the ones to use.
    const bool desktop = !facts.macos && !(facts.wsl && on_path("wslview"));
    // The X server answers while the rest is read and loaded; a Wayland
    // display, when it answers, makes X no matter.
    if (desktop && is_set(std::getenv("DISPLAY")) && !is_set(std::getenv("WAYLAND_DISPLAY"))) {
        early_x = begin_x_check(std::getenv("DISPLAY"));
    }

    // Opened once GLib has been tried for room, which takes the same descriptors.
    int messages = -1;
    gio_api gio = {};
    const opener* chosen = nullptr;
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // A name that starts with a dash must not read as an option.
        if (name[0] == '-') {
            name.insert(0, "./");
        }
        // The application is handed the file by its full name, or by the
        // name relative to the folder it inherits where no full name can be
        // formed.
        const std::string full = absolute(name);
        const std::string file = full.empty() ? name : full;
        // LibreOffice and the other applications of the table need no GIO
        // when the desktop's choice, read by hand, is one of them.
        launch_plan plan;
        const bool by_hand = desktop && is_csv(name) && plan_by_hand(name, file, &plan);
        if (!by_hand && chosen == nullptr) {
            chosen = pick_opener(facts, desktop, &gio);
        }
        if (messages < 0) {
            messages = open_message_file();
        }
        const int status =
            by_hand ? run_plan(plan, name, messages) : open_file(*chosen, gio, name, full, messages);
        if (status != 0 && result == 0) {
            result = status;
        }
    }
    finish(result);
}
