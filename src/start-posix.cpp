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
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#if defined(__APPLE__)
#include <limits.h>
#include <mach-o/dyld.h>
#endif

#include "desktop.hpp"
#include "standard_streams.hpp"

namespace {

// How long an opener may take to fail before it is taken to have opened
// the file; xdg-open and a first LibreOffice stay for as long as the
// application does.
constexpr long failure_grace_ms = 1000;

// What an application may print before it is left to run: enough to
// explain a failure. It keeps this file for as long as it runs, so the
// file cannot grow; writes past its end fail.
constexpr off_t message_file_bytes = off_t{64} * 1024;

// Where this command's own messages go: the caller's standard error.
constexpr int report_fd = 2;

void say(const std::string& text) {
    std::string line = "start: " + text + "\n";
    (void)!write(report_fd, line.data(), line.size());
}

// A file for the messages of what runs, read back when it fails. Anonymous
// and sealed at a fixed size where the system has that; else unlinked at
// once from TMPDIR or /tmp; else /dev/null, as the messages only explain a
// failure.
int open_message_file() {
#if defined(__linux__)
    int memory = memfd_create("start-messages", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory >= 0) {
        if (ftruncate(memory, message_file_bytes) == 0 &&
            fcntl(memory, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0) {
            return memory;
        }
        (void)close(memory);
    }
#endif
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* folder : {tmpdir, "/tmp"}) {
        if (folder == nullptr || folder[0] == '\0') {
            continue;
        }
        std::string name = std::string(folder) + "/start.XXXXXX";
        int fd = mkstemp(name.data());
        if (fd >= 0) {
            unlink(name.c_str());
            (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
            return fd;
        }
    }
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Everything written to the message file since the last call. The writers
// share its offset, which says how far they have written.
std::string take_messages(int fd) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    std::string text;
    char buffer[4096];
    for (off_t offset = 0; offset < end;) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(sizeof buffer, end - offset));
        const ssize_t n = pread(fd, buffer, wanted, offset);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    (void)lseek(fd, 0, SEEK_SET);
    return text;
}

// Says why name could not be opened: what the opener printed, else status.
int report_failure(int messages, const std::string& who, const std::string& name, int status) {
    const std::string printed = take_messages(messages);
    if (!printed.empty()) {
        (void)!write(report_fd, printed.data(), printed.size());
    } else {
        say(who + " could not open " + name + " (status " + std::to_string(status) + ")");
    }
    return status;
}

void sleep_ms(long ms) {
    timespec pause = {0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Marks every descriptor from first up close-on-exec.
void mark_close_on_exec_from(int first) {
#if defined(__linux__) && defined(CLOSE_RANGE_CLOEXEC)
    if (close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
#endif
    long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
        (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Waits the grace time for the child pid, which was started to open name:
// its status when it fails by then, reported with what it printed; 0 when
// it is still running then (left to run on its own) or ended well.
int wait_for_early_failure(pid_t pid, int messages, const std::string& who, const std::string& name) {
    for (long waited = 0; waited < failure_grace_ms; ++waited) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return code == 0 ? 0 : report_failure(messages, who, name, code);
        }
        if (done < 0) {
            return 0;
        }
        sleep_ms(1);
    }
    return 0;
}

// Runs command in a session of its own with /dev/null as input and the
// message file as output. Returns its status when it ends within the grace
// time, 0 when it is still running then (left to run on its own), 127 when
// it cannot be started.
int run_detached(const std::vector<std::string>& command, int messages, const std::string& name) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    // Closed by a successful exec; otherwise carries its errno.
    int exec_pipe[2];
    if (pipe(exec_pipe) != 0) {
        say("cannot start " + command[0] + ": " + std::strerror(errno));
        return 127;
    }
    (void)fcntl(exec_pipe[0], F_SETFD, FD_CLOEXEC);
    (void)fcntl(exec_pipe[1], F_SETFD, FD_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) {
            dup2(null_in, 0);
        }
        dup2(messages, 1);
        dup2(messages, 2);
        // Out of the caller's session: the terminal closing or a Ctrl-C
        // there does not end the application.
        setsid();
        // The application keeps none of the caller's descriptors: a pipe it
        // held open would keep a caller's $(...) waiting until it quits.
        mark_close_on_exec_from(3);
        execvp(argv[0], argv.data());
        int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    close(exec_pipe[1]);
    if (pid < 0) {
        close(exec_pipe[0]);
        say("cannot start " + command[0] + ": " + std::strerror(errno));
        return 127;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(exec_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(exec_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        (void)waitpid(pid, nullptr, 0);
        say("cannot run " + command[0] + " to open " + name + ": " + std::strerror(error));
        return 127;
    }
    return wait_for_early_failure(pid, messages, command[0], name);
}

// --- GLib's GIO, loaded when it is there, so that the tool needs no GLib to
// build and no GLib to run where there is no desktop. The few calls used,
// declared as GLib declares them.
struct gio_error {
    unsigned int domain;
    int code;
    char* message;
};
struct gio_list {
    void* data;
    gio_list* next;
    gio_list* prev;
};
using gio_child_setup = void (*)(void*);
using gio_pid_callback = void (*)(void*, int, void*);
struct gio_api {
    char* (*content_type_guess)(const char*, const unsigned char*, std::size_t, int*);
    void* (*default_for_type)(const char*, int);
    const char* (*commandline)(void*);
    char* (*filename_to_uri)(const char*, const char*, gio_error**);
    std::size_t (*desktop_app_info_type)();
    int (*is_a)(void*, std::size_t);
    int (*launch)(void*, gio_list*, void*, int, gio_child_setup, void*, gio_pid_callback, void*, int, int,
                  int, gio_error**);
    void (*free)(void*);
    void (*unref)(void*);
    void (*error_free)(gio_error*);
};
// GSpawnFlags: the child is this process's to wait for, found on PATH.
constexpr int gio_spawn_do_not_reap_child = 1 << 1;
constexpr int gio_spawn_search_path = 1 << 2;

template <typename Function>
bool bind(void* library, const char* name, Function* function) {
    void* symbol = dlsym(library, name);
    *function = reinterpret_cast<Function>(symbol);  // NOLINT: dlsym hands out functions as void*
    return symbol != nullptr;
}

bool load_gio(gio_api* api) {
#if defined(__APPLE__)
    (void)api;
    return false;
#else
    void* library = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    // The launch with descriptors came with GLib 2.58 (2018).
    return bind(library, "g_content_type_guess", &api->content_type_guess) &&
           bind(library, "g_app_info_get_default_for_type", &api->default_for_type) &&
           bind(library, "g_app_info_get_commandline", &api->commandline) &&
           bind(library, "g_filename_to_uri", &api->filename_to_uri) &&
           bind(library, "g_desktop_app_info_get_type", &api->desktop_app_info_type) &&
           bind(library, "g_type_check_instance_is_a", &api->is_a) &&
           bind(library, "g_desktop_app_info_launch_uris_as_manager_with_fds", &api->launch) &&
           bind(library, "g_free", &api->free) && bind(library, "g_object_unref", &api->unref) &&
           bind(library, "g_error_free", &api->error_free);
#endif
}

// --- The X check: connect as an X client does, with the user's X authority,
// through libxcb when it is there. In a child of its own, so that a display
// over the network that never answers costs a bounded wait.
constexpr long x_answer_ms = 3000;

x_answer x_connect(const char* display) {
#if defined(__APPLE__)
    (void)display;
    return x_answer::untried;
#else
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    void* (*connect)(const char*, int*) = nullptr;
    int (*has_error)(void*) = nullptr;
    if (library == nullptr || !bind(library, "xcb_connect", &connect) ||
        !bind(library, "xcb_connection_has_error", &has_error)) {
        return x_answer::untried;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The server's reason for a refusal is not for the user's terminal.
        int null_out = open("/dev/null", O_WRONLY);
        if (null_out >= 0) {
            dup2(null_out, 1);
            dup2(null_out, 2);
        }
        void* connection = connect(display, nullptr);
        _exit(connection != nullptr && has_error(connection) == 0 ? 0 : 1);
    }
    if (pid < 0) {
        return x_answer::untried;
    }
    for (long waited = 0; waited < x_answer_ms; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? x_answer::let_in : x_answer::refused;
        }
        sleep_ms(5);
    }
    (void)kill(pid, SIGKILL);
    (void)waitpid(pid, nullptr, 0);
    return x_answer::silent;
#endif
}

// --- Tight limits: GLib aborts the process when it cannot make the
// descriptors or the threads it needs, so they are tried first and a
// shortage is reported as such. "" when there is room.
constexpr int glib_descriptors = 16;
constexpr int glib_threads = 2;

std::string glib_room_problem() {
    int opened[glib_descriptors];
    int count = 0;
    while (count < glib_descriptors && (opened[count] = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0) {
        ++count;
    }
    for (int i = 0; i < count; ++i) {
        (void)close(opened[i]);
    }
    if (count < glib_descriptors) {
        rlimit limit = {};
        (void)getrlimit(RLIMIT_NOFILE, &limit);
        return "too few file descriptors to start GLib (limit " + std::to_string(limit.rlim_cur) +
               ", ulimit -n)";
    }
    pthread_t threads[glib_threads];
    int started = 0;
    while (started < glib_threads &&
           pthread_create(
               &threads[started], nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        (void)pthread_join(threads[i], nullptr);
    }
    if (started < glib_threads) {
        return "too few processes allowed to start GLib's threads (ulimit -u)";
    }
    return "";
}

bool is_csv(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".csv") == 0;
}

std::string absolute(const std::string& name) {
    if (name[0] == '/') {
        return name;
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return name;
    }
    return std::string(folder) + "/" + name;
}

// Runs LibreOffice's own command from a desktop entry's Exec, with the
// sheet's import options; false when exec is not LibreOffice's own.
bool open_in_libreoffice(const std::string& exec, const std::string& name, int messages, int* status) {
    std::vector<std::string> words;
    if (!parse_desktop_exec(exec, &words) || !is_libreoffice_program(words[0])) {
        return false;
    }
    *status = run_detached(command_for_file(words, absolute(name), libreoffice_sheet_filter), messages, name);
    return true;
}

int open_with_gio(const gio_api& gio, const std::string& name, int messages) {
    char* type = gio.content_type_guess(name.c_str(), nullptr, 0, nullptr);
    const std::string content_type = type != nullptr ? type : "application/octet-stream";
    gio.free(type);
    void* application = gio.default_for_type(content_type.c_str(), 0);
    if (application == nullptr) {
        say("no application is registered for " + name + " (" + content_type + ")");
        return 1;
    }
    const char* exec = gio.commandline(application);
    int status = 0;
    if (content_type == "text/csv" && exec != nullptr && open_in_libreoffice(exec, name, messages, &status)) {
        gio.unref(application);
        return status;
    }
    if (gio.is_a(application, gio.desktop_app_info_type()) == 0) {
        say("cannot open " + name + ": its application is not a desktop entry");
        gio.unref(application);
        return 1;
    }
    // GIO runs the entry as it reads it (field codes, Path, Terminal, D-Bus
    // activation); this process sets the session, the streams and waits
    // out the grace time, as for every other opener.
    char* uri = gio.filename_to_uri(absolute(name).c_str(), nullptr, nullptr);
    gio_list uris = {uri, nullptr, nullptr};
    gio_error* error = nullptr;
    int pid = 0;
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto own_session = [](void*) { (void)setsid(); };
    const auto keep_pid = [](void*, int launched, void* data) { *static_cast<int*>(data) = launched; };
    const int launched =
        gio.launch(application, &uris, nullptr, gio_spawn_search_path | gio_spawn_do_not_reap_child,
                   own_session, nullptr, keep_pid, &pid, null_in, messages, messages, &error);
    if (null_in >= 0) {
        (void)close(null_in);
    }
    if (launched == 0) {
        say("cannot open " + name + ": " + (error != nullptr ? error->message : "GIO failed"));
        take_messages(messages);
        status = 1;
    } else if (pid > 0) {
        std::vector<std::string> words;
        const bool parsed = exec != nullptr && parse_desktop_exec(exec, &words);
        status = wait_for_early_failure(pid, messages, parsed ? words[0] : "the application", name);
    }
    // A D-Bus activated application has no process here to wait for.
    if (error != nullptr) {
        gio.error_free(error);
    }
    gio.free(uri);
    gio.unref(application);
    return status;
}

// Without GIO: the .csv application that xdg-mime names, when it is
// LibreOffice's own entry; its Exec line, or "".
std::string desktop_entry_exec(const std::string& id) {
    std::vector<std::string> folders;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home != nullptr && data_home[0] != '\0') {
        folders.emplace_back(data_home);
    } else if (home != nullptr) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& folder : split_list(
             data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs : "/usr/local/share:/usr/share")) {
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    for (const std::string& folder : folders) {
        std::string path = folder;
        path += "/applications/";
        path += id;
        std::FILE* entry = std::fopen(path.c_str(), "r");
        if (entry == nullptr) {
            continue;
        }
        char line[4096];
        bool in_entry = false;
        std::string exec;
        while (std::fgets(line, sizeof line, entry) != nullptr) {
            line[std::strcspn(line, "\r\n")] = '\0';
            if (line[0] == '[') {
                in_entry = std::strcmp(line, "[Desktop Entry]") == 0;
            } else if (in_entry && std::strncmp(line, "Exec=", 5) == 0) {
                exec = line + 5;
                break;
            }
        }
        (void)std::fclose(entry);
        return exec;
    }
    return "";
}

std::string xdg_mime_default(const char* type, int messages) {
    int out[2];
    if (pipe(out) != 0) {
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        dup2(messages, 2);
        execlp("xdg-mime", "xdg-mime", "query", "default", type, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    if (pid > 0) {
        (void)waitpid(pid, nullptr, 0);
    }
    take_messages(messages);
    answer.erase(answer.find_last_not_of(" \n") + 1);
    return answer;
}

int open_with_command(opener which, const std::string& name, int messages) {
    if (which == opener::xdg_open && is_csv(name) && on_path("xdg-mime")) {
        const std::string id = xdg_mime_default("text/csv", messages);
        int status = 0;
        if (!id.empty() && id.find('/') == std::string::npos &&
            open_in_libreoffice(desktop_entry_exec(id), name, messages, &status)) {
            return status;
        }
    }
    return run_detached({opener_command(which), name}, messages, name);
}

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
    struct stat own {};
    struct stat first {};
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
    gio_api gio{};
    // Loaded only where it is the one to use.
    const bool gio_wanted = !facts.macos && !(facts.wsl && on_path("wslview"));
    if (gio_wanted) {
        const std::string problem = glib_room_problem();
        if (!problem.empty()) {
            say("cannot open " + std::string(argv[1]) + ": " + problem);
            return 1;
        }
    }
    facts.gio = gio_wanted && load_gio(&gio);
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
