// start FILE...
//
// Opens each FILE with the application that the desktop associates with
// its type, judged by the file's name as a file manager judges it, and
// returns while the application stays open: the start command of Windows'
// cmd, for Linux, the BSDs, WSL and macOS. rururid runs it as
// "start nolt.csv", rururid-print as "start nolt.pdf".
//
// On macOS, and under WSL where wslview is there, the system's opener
// takes the file. Elsewhere start reads the desktop's choice itself, as
// GIO makes it, and launches the application itself, handing it the file
// so that it shows it readable (applications.cpp); GIO only launches what
// start does not (an application that D-Bus starts or that runs in a
// terminal), and the desktop's opener commands (openers.cpp) take what
// the desktop has no application for where GIO is not there. Nothing is
// launched before the display has been found to let this user in.
//
// The exit status is 0 when every file was handed over, else that of the
// first failure (messages.hpp says which).
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "applications.hpp"
#include "associations.hpp"
#include "desktop_files.hpp"
#include "display.hpp"
#include "gio.hpp"
#include "spreadsheet_lock.hpp"
#include "messages.hpp"
#include "mime_types.hpp"
#include "openers.hpp"
#include "output_file.hpp"
#include "own_executable.hpp"
#include "paths.hpp"
#include "program_path.hpp"
#include "spawn.hpp"
#include "standard_streams.hpp"
#include "wait.hpp"

namespace {

// rururid puts this command's folder first on PATH to find it; the openers
// and the application get the caller's PATH back. That entry may be a
// /proc/self/fd name, which in another process means another folder.
void leave_own_folder_off_path(const char* program_path) {
    const char* path = std::getenv("PATH");
    const std::string value = path != nullptr ? path : "";
    const std::size_t colon = value.find(':');
    char own[PATH_MAX];
    own_executable(program_path, own);
    struct stat mine = {};
    struct stat first = {};
    if (colon != std::string::npos && colon != 0 && own[0] != '\0' && stat(own, &mine) == 0 &&
        stat((value.substr(0, colon) + "/start").c_str(), &first) == 0 && first.st_dev == mine.st_dev &&
        first.st_ino == mine.st_ino) {
        (void)setenv("PATH", value.substr(colon + 1).c_str(), 1);
    }
}

// --- Once per run: the X check begun before anything is read, its answer
// taken where the display is first needed, what the run has read of the
// desktop, GIO once tried, and the end.
x_check early_x;
const char* first_name = "";  // the first file, as the messages about the run name it
bool display_checked = false;
desktop_files desktop;
opener_facts facts;
gio_api gio = {};
int output = -1;  // what runs writes its messages here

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
    hold_watches_past_exit();
    _exit(status);
}

// Ends the run with 1 when no window can be opened, saying why; looked at
// once, before the first launch or message about a file.
void need_display() {
    if (display_checked) {
        return;
    }
    display_checked = true;
    const display_verdict verdict =
        check_display(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"),
                      std::getenv("XAUTHORITY"), early_x_answer);
    // Not asked for when Wayland answered or the X authority is unusable.
    drop_x_check(&early_x);
    if (!verdict.problem.empty()) {
        finish(verdict.unchecked ? say_display_unchecked(first_name, verdict.problem)
                                 : say_no_display(first_name, verdict.problem));
    }
}

int output_file() {
    if (output < 0) {
        output = open_output_file();
    }
    return output;
}

// Loads GIO on first use, and says whether it could.
bool gio_loaded() {
    static const bool loaded = load_gio(&gio);
    return loaded;
}

// Runs program (its file: argv[0] as found) detached in folder and waits
// for it; reads_of ("" for none) and lock ("" for none) tell that it has
// the file. Returns the status.
int run_program(const std::string& program, const std::vector<std::string>& argv, const std::string& folder,
                const std::string& name, const std::string& reads_of, const std::string& lock) {
    if (program.empty()) {
        return say_cannot_start(name, argv[0], ENOENT);
    }
    const int messages = output_file();
    const lock_watch before = {lock.c_str(), lock_as_it_stands(lock.c_str())};
    take_watch watch = watch_for_take(reads_of);
    pid_t pid = -1;
    const int error = spawn_detached(program, argv, messages, folder, &pid);
    if (error != 0) {
        end_watch(&watch);
        return say_cannot_start(name, argv[0], error);
    }
    const child_end end = wait_for_child(pid, &watch, lock.empty() ? nullptr : &before);
    end_watch(&watch);
    return end.failed ? say_failure(argv[0], name, take_output(messages), end.status) : 0;
}

// LibreOffice Calc's entry, in any packaging, with its command for file.
calc_entry find_calc(const std::string& file) {
    calc_entry calc;
    for (const char* id : calc_entry_ids) {
        const desktop_entry* entry = entry_by_id(&desktop, id);
        if (entry == nullptr) {
            continue;
        }
        if (!entry->hidden && entry_command(*entry, file, &calc.words)) {
            calc.is = calc_entry::state::installed;
            calc.program = entry->program;
            return calc;
        }
        if (entry->hidden) {
            calc.is = calc_entry::state::hidden;
        }
    }
    return calc;
}

// Launches the desktop's application (id, its entry) for name (file: its
// full name, or name where none can be formed) as the plan has it.
int launch_entry(const std::string& id, const desktop_entry& entry, const std::string& name,
                 const std::string& file) {
    std::vector<std::string> words;
    if (!entry_command(entry, file, &words)) {
        need_display();
        return say_no_command(name, id);
    }
    const application* found = find_application(words);
    const launch_plan plan = plan_for(
        words, file, name, found != nullptr && found->option == nullptr ? find_calc(file) : calc_entry{});
    need_display();
    if (!plan.note.empty()) {
        say_note(plan.note);
    }
    if (plan.refusal != 0) {
        return plan.refusal;
    }
    const std::vector<std::string>& argv = plan.argv.empty() ? words : plan.argv;
    const bool own = plan.program.empty();
    const std::string program = !own                            ? plan.program
                                : argv[0] == entry.program_word ? entry.program
                                                                : find_program(argv[0]);
    // LibreOffice has the sheet once it reads it, or where reads cannot be
    // watched, once its lock is made.
    char lock[lock_path_max] = "";
    if (plan.wait_for_lock) {
        lock_beside(name.c_str(), lock);
    }
    if (lock[0] != '\0' && lock_left_standing(name.c_str(), lock)) {
        say_left_open(name);
    }
    return run_program(program, argv, own ? entry.working_folder : "", name, file, lock);
}

// Launches the entry through GIO. Returns the status.
int launch_through_gio(const desktop_entry& entry, const std::string& name, const std::string& full) {
    const glib_room room = room_for_glib();
    if (room != glib_room::enough) {
        finish(say_no_room_for_glib(name, room));
    }
    const int messages = output_file();
    need_display();
    if (full.empty()) {
        return say_gio_failed(name, "its name cannot be handed over as a URI");
    }
    take_watch watch = watch_for_take(full);
    const gio_launch launched =
        launch_with_gio(gio, entry.fields.location, full, messages, gio_stalled_text(name));
    int status = 0;
    if (!launched.launched) {
        (void)take_output(messages);
        status = say_gio_failed(name, launched.error);
    } else if (launched.pid > 0) {
        // A D-Bus activated application has no process here to wait for.
        const child_end end = wait_for_child(launched.pid, &watch, nullptr);
        const std::string who = entry.program_word.empty() ? "the application" : entry.program_word;
        status = end.failed ? say_failure(who, name, take_output(messages), end.status) : 0;
    }
    end_watch(&watch);
    return status;
}

// Hands name to the first opener command there is (the opener reads the
// file itself to learn its type: only its end counts). Returns the status.
int hand_to_opener(const std::string& name) {
    opener_facts commands = facts;
    commands.gio = false;
    const opener* chosen = choose_opener(commands);
    if (chosen == nullptr) {
        finish(say_no_opener(no_opener_message(facts.macos)));
    }
    if (chosen->system == opener_system::desktop) {
        need_display();
    }
    return run_program(find_program(chosen->name), {chosen->name, name}, "", name, "", "");
}

// Opens name on a desktop. Returns the status.
int open_on_desktop(const std::string& name) {
    // The application is handed the file by its full name, or by the name
    // relative to the folder it inherits where no full name can be formed.
    const std::string full = absolute(name);
    const std::string file = full.empty() ? name : full;
    const std::string type = type_of_name(name);
    const desktop_choice choice = default_application(&desktop, type);
    if (choice.entry != nullptr && !choice.entry->terminal && !choice.entry->activated) {
        return launch_entry(choice.id, *choice.entry, name, file);
    }
    if (!gio_loaded()) {
        return hand_to_opener(name);
    }
    // GIO, reading the desktop as start read it, would find nothing either.
    if (choice.entry == nullptr) {
        need_display();
        return say_no_application(name, type);
    }
    return launch_through_gio(*choice.entry, name, full);
}

}  // namespace

int main(int argc, char** argv) {
    open_standard_streams();
    // A message that cannot be written (a standard error nobody reads)
    // never changes the status; the applications get SIGPIPE back.
    (void)signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        return say_usage();
    }
    leave_own_folder_off_path(argv[0]);
    first_name = argv[1];
    facts.macos = running_on_macos();
    facts.wsl = !facts.macos && running_under_wsl();
    facts.on_path = on_path;
    // Where the desktop's choice is the one to go by.
    const bool on_desktop = !facts.macos && !(facts.wsl && on_path("wslview"));
    // The X server answers while the rest is read; a Wayland display, when
    // it answers, makes X no matter.
    if (on_desktop && is_set(std::getenv("DISPLAY")) && !is_set(std::getenv("WAYLAND_DISPLAY"))) {
        early_x = begin_x_check(std::getenv("DISPLAY"));
    }
    if (on_desktop) {
        desktop = desktop_of_environment();
    }
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // A name that starts with a dash must not read as an option.
        if (name[0] == '-') {
            name.insert(0, "./");
        }
        const int status = on_desktop ? open_on_desktop(name) : hand_to_opener(name);
        if (status != 0 && result == 0) {
            result = status;
        }
    }
    finish(result);
}
