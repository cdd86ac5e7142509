// start FILE...
//
// Opens each FILE with the application that the desktop associates with
// its type, judged by the file's name as a file manager judges it, and
// returns while the application stays open: the start command of Windows'
// cmd, for Linux, the BSDs, WSL and macOS. rururid runs it as
// "start nolt.csv", rururid-print as "start nolt.pdf".
//
// On macOS, and under WSL where wslview is there, the system's opener
// takes the file. Elsewhere the desktop's own library, GIO, gives the
// file's type and its application, and start launches the application
// itself, handing it the file so that it shows it readable
// (applications.cpp); GIO launches what start does not (an application
// that D-Bus starts or that runs in a terminal). Where GIO is not there,
// the desktop's opener commands (openers.cpp) take the file, but an
// application that start hands the file in its own way, where an opener
// can tell that it is the one. Nothing is launched before the display has
// been found to let this user in.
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
#include "display.hpp"
#include "entry_file.hpp"
#include "gio.hpp"
#include "messages.hpp"
#include "openers.hpp"
#include "output_file.hpp"
#include "own_executable.hpp"
#include "paths.hpp"
#include "plain_text.hpp"
#include "program_path.hpp"
#include "spawn.hpp"
#include "spreadsheet_lock.hpp"
#include "standard_streams.hpp"
#include "wait.hpp"

namespace {

// What one run knows and has done, handed to every step.
struct run_facts {
    opener_facts system;          // the system and the openers it has, GIO among them
    x_check early_x;              // the X check begun before anything was read
    const char* first_name = "";  // the first file, as the messages about the run name it
    int display_status = -1;      // once checked: 0 for a display, else the status said
    glib_room room = glib_room::enough;
    gio_api gio = {};
    int output = -1;  // where what runs writes its messages
};

// What opening one file came to: its status, and whether the run ends
// there (nothing can be opened on this display or system).
struct outcome {
    int status = 0;
    bool ends_run = false;
};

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

// 0 when a window can be opened, else the status once the reason is said.
// Taken once, right before the first launch or message about a file, so
// that the X server answers while the rest is read.
int display_status(run_facts* run) {
    if (run->display_status < 0) {
        const display_verdict verdict = check_display(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                                      std::getenv("XDG_RUNTIME_DIR"),
                                                      std::getenv("XAUTHORITY"), x_answer_for, &run->early_x);
        // Not asked for when Wayland answered or the X authority is unusable.
        drop_x_check(&run->early_x);
        run->display_status = verdict.problem.empty() ? 0
                              : verdict.unchecked     ? say_cannot_open(run->first_name, verdict.problem)
                                                      : say_no_display(run->first_name, verdict.problem);
    }
    return run->display_status;
}

int output_file(run_facts* run) {
    if (run->output < 0) {
        run->output = open_output_file();
    }
    return run->output;
}

// Runs program (its file: argv[0] as found) detached in folder and waits
// for it; reads_of ("" for none) and lock ("" for none) tell that it has
// the file. Returns the status.
int run_program(run_facts* run, const std::string& program, const std::vector<std::string>& argv,
                const std::string& folder, const std::string& name, const std::string& reads_of,
                const char* lock) {
    if (program.empty()) {
        return say_cannot_start(name, argv[0], ENOENT);
    }
    const int messages = output_file(run);
    const lock_watch before = {lock, lock_as_it_stands(lock)};
    take_watch watch = watch_for_take(reads_of);
    pid_t pid = -1;
    const int error = spawn_detached(program, argv, messages, folder, &pid);
    if (error != 0) {
        end_watch(&watch);
        return say_cannot_start(name, argv[0], error);
    }
    const child_end end = wait_for_child(pid, &watch, lock[0] != '\0' ? &before : nullptr);
    end_watch(&watch);
    return end.failed ? say_failure(argv[0], name, take_output(messages), end.status) : 0;
}

// LibreOffice Calc's entry, in any packaging, with its command for file:
// GIO's where it is there, else read from its file.
calc_entry find_calc(run_facts* run, const std::string& file) {
    calc_entry calc;
    for (const char* id : calc_entry_ids) {
        desktop_entry entry;
        const bool there =
            run->system.gio ? gio_entry_by_id(run->gio, id, &entry) : entry_from_file(id, &entry);
        if (there && !entry.hidden && entry_command(entry, file, &calc.words)) {
            calc.is = calc_entry::state::installed;
            calc.program = find_program(calc.words[0]);
            return calc;
        }
        // GIO does not load a hidden entry: its file tells.
        if (entry_from_file(id, &entry) && entry.hidden) {
            calc.is = calc_entry::state::hidden;
        }
    }
    return calc;
}

// Launches the desktop's application (its entry) for name (file: its full
// name, or name where none can be formed) as the plan has it.
outcome launch_entry(run_facts* run, const desktop_entry& entry, const std::string& name,
                     const std::string& file) {
    std::vector<std::string> words;
    if (!entry_command(entry, file, &words)) {
        return {say_no_command(name, entry.id)};
    }
    const application* found = find_application(words);
    const bool gives_way = found != nullptr && found->option == nullptr;
    const launch_plan plan = plan_for(words, file, name, gives_way ? find_calc(run, file) : calc_entry{});
    if (!plan.note.empty()) {
        say(plan.note);
    }
    if (plan.refusal != 0) {
        return {plan.refusal};
    }
    const std::vector<std::string>& argv = plan.argv.empty() ? words : plan.argv;
    const bool own = plan.program.empty();
    const std::string program = own ? find_program(argv[0]) : plan.program;
    // LibreOffice has the sheet once it reads it, or where reads cannot be
    // watched, once its lock is made.
    char lock[lock_path_max] = "";
    if (plan.wait_for_lock) {
        lock_beside(name.c_str(), lock);
    }
    if (lock[0] != '\0' && lock_left_standing(name.c_str(), lock)) {
        say_left_open(name);
    }
    return {run_program(run, program, argv, own ? entry.working_folder : "", name, file, lock)};
}

// Launches the entry through GIO.
outcome launch_through_gio(run_facts* run, const desktop_entry& entry, const std::string& name,
                           const std::string& full) {
    const int messages = output_file(run);
    take_watch watch = watch_for_take(full);
    const gio_launch launched =
        launch_with_gio(run->gio, entry.fields.location, full, messages, gio_stalled_text(name));
    int status = 0;
    if (!launched.launched) {
        (void)take_output(messages);
        status = say_cannot_open(name, launched.error);
    } else if (launched.pid > 0) {
        // A D-Bus activated application has no process here to wait for.
        const child_end end = wait_for_child(launched.pid, &watch, nullptr);
        std::vector<std::string> words;
        const std::string who = split_shell_words(entry.exec, &words) ? words[0] : "the application";
        status = end.failed ? say_failure(who, name, take_output(messages), end.status) : 0;
    }
    end_watch(&watch);
    return {status};
}

// What the command (an opener's kind) answers to argv: its first line,
// within the time an opener may take; "" for none.
std::string ask(run_facts* run, const std::vector<std::string>& argv) {
    const int answer = output_file(run);
    pid_t pid = -1;
    if (spawn_detached(find_program(argv[0]), argv, answer, "", &pid) != 0) {
        return "";
    }
    take_watch none;
    const child_end end = wait_for_child(pid, &none, nullptr);
    end_watch(&none);
    if (!end.ended) {
        // It runs in a session of its own: all that it started ends too.
        (void)kill(-pid, SIGKILL);
    }
    std::string text = take_output(answer);
    text.erase(std::min(text.find_first_of("\n;"), text.size()));
    return end.ended && !end.failed ? text : "";
}

// Where GIO is not there: the entry that the opener commands would run for
// name, as the first of them that can tell says, when its program is
// there; false where none can tell.
bool openers_entry(run_facts* run, const std::string& name, desktop_entry* entry) {
    const char* teller = default_teller(run->system);
    if (teller == nullptr) {
        return false;
    }
    const std::string type = ask(run, {teller, "query", "filetype", name});
    const std::string id =
        type.find('/') != std::string::npos ? ask(run, {teller, "query", "default", type}) : "";
    std::vector<std::string> words;
    return !id.empty() && entry_from_file(id, entry) && entry_command(*entry, name, &words) &&
           !find_program(words[0]).empty();
}

// Hands name to the opener (which reads the file itself to learn its
// type: only its end counts).
outcome hand_to_opener(run_facts* run, const opener* chosen, const std::string& name) {
    if (chosen == nullptr) {
        return {say_no_opener(no_opener_message(run->system.macos)), true};
    }
    return {run_program(run, find_program(chosen->name), {chosen->name, name}, "", name, "", "")};
}

// Opens name on a desktop with the opener chosen: GIO's choice, or the
// entry that the opener would run where start hands the file in its own
// way.
outcome open_on_desktop(run_facts* run, const opener& chosen, const std::string& name) {
    // The application is handed the file by its full name, or by the name
    // relative to the folder it inherits where no full name can be formed.
    const std::string full = absolute(name);
    const std::string file = full.empty() ? name : full;
    desktop_entry entry;
    std::string type;
    bool found = false;
    if (chosen.library && run->room == glib_room::enough) {
        gio_failure_text(glib_failure_text(name));
        type = gio_type_of(run->gio, name);
        found = gio_default_entry(run->gio, type, &entry);
    }
    if (const int refused = display_status(run); refused != 0) {
        return {refused, true};
    }
    if (!chosen.library) {
        // An entry that the opener would have GIO launch stays the opener's.
        return openers_entry(run, name, &entry) && !entry.terminal && !entry.activated
                   ? launch_entry(run, entry, name, file)
                   : hand_to_opener(run, &chosen, name);
    }
    if (run->room != glib_room::enough) {
        return {say_no_room_for_glib(name, run->room), true};
    }
    if (!found) {
        return {say_no_application(name, type)};
    }
    return entry.terminal || entry.activated ? launch_through_gio(run, entry, name, full)
                                             : launch_entry(run, entry, name, file);
}

// Ends start once its last message is written: what it loaded (GLib and
// its threads) is not taken down first. GIO, where it had room, has
// looked at the desktop for the first file, and watches its folders.
[[noreturn]] void finish(run_facts* run, int status) {
    drop_x_check(&run->early_x);
    hold_watches_past_exit(run->system.gio && run->room == glib_room::enough);
    _exit(status);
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
    run_facts run;
    run.first_name = argv[1];
    run.system.macos = running_on_macos();
    run.system.wsl = !run.system.macos && running_under_wsl();
    run.system.on_path = on_path;
    // The system's own opener (macOS's, wslview under WSL), or the desktop's.
    const opener* chosen = choose_opener(run.system);
    if (!run.system.macos && (chosen == nullptr || chosen->system == opener_system::desktop)) {
        // The X server answers while the rest is read; a Wayland display,
        // when it answers, makes X no matter.
        if (is_set(std::getenv("DISPLAY")) && !is_set(std::getenv("WAYLAND_DISPLAY"))) {
            run.early_x = begin_x_check(std::getenv("DISPLAY"));
        }
        // With room for GLib to start in.
        run.system.gio = load_gio(&run.gio);
        run.room = run.system.gio ? room_for_glib() : glib_room::enough;
        chosen = choose_opener(run.system);
    }
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // A name that starts with a dash must not read as an option.
        if (name[0] == '-') {
            name.insert(0, "./");
        }
        const outcome opened = chosen != nullptr && chosen->system == opener_system::desktop
                                   ? open_on_desktop(&run, *chosen, name)
                                   : hand_to_opener(&run, chosen, name);
        if (opened.status != 0 && result == 0) {
            result = opened.status;
        }
        if (opened.ends_run) {
            break;
        }
    }
    finish(&run, result);
}
