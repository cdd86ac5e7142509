#include "process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "openers.hpp"
#include "paths.hpp"

namespace {

// Puts NAME=VALUE into env, in place of an earlier value of NAME.
void assign(std::vector<std::string>& env, const std::string& entry) {
    const std::string prefix = entry.substr(0, entry.find('=') + 1);
    for (auto& existing : env) {
        if (existing.compare(0, prefix.size(), prefix) == 0) {
            existing = entry;
            return;
        }
    }
    env.push_back(entry);
}

// A folder for the temporary files of everything a test process starts,
// removed when it ends: what they leave there (LibreOffice's lu*.tmp
// folders when it is killed) goes with it.
struct temporary_files {
    std::string path = make_temp_folder();
    ~temporary_files() { remove_tree(path); }
};

// Whether the request runs in a Wine prefix of the tests.
bool in_wine_prefix(const process_request& request) {
    return std::any_of(request.set_env.begin(), request.set_env.end(),
                       [](const std::string& entry) { return entry.rfind("WINEPREFIX=", 0) == 0; });
}

// LD_PRELOAD's entry without libfaketime's libraries, or "" where nothing
// else is left.
std::string without_faketime(const std::string& entry) {
    std::istringstream libraries(entry.substr(sizeof "LD_PRELOAD=" - 1));
    std::string kept;
    for (std::string library; std::getline(libraries, library, ':');) {
        std::istringstream words(library);
        for (std::string word; words >> word;) {
            if (word.find("/libfaketime") == std::string::npos) {
                kept += (kept.empty() ? "" : ":") + word;
            }
        }
    }
    return kept.empty() ? "" : "LD_PRELOAD=" + kept;
}

std::vector<std::string> merged_environment(const process_request& request) {
    // A PATH of the tests' own, never the machine's, unless the request has
    // one; a TMPDIR of the test process's own, but none in a Wine prefix:
    // Debian's Wine 10 aborts wherever TMPDIR is set, and every test
    // process must find the prefix's server in the same folder (/tmp).
    static const temporary_files temporary;
    std::vector<std::string> env;
    if (std::find(request.unset_env.begin(), request.unset_env.end(), "PATH") == request.unset_env.end()) {
        env.push_back("PATH=" + tools_path());
    }
    if (std::find(request.unset_env.begin(), request.unset_env.end(), "TMPDIR") == request.unset_env.end() &&
        !in_wine_prefix(request)) {
        env.push_back("TMPDIR=" + temporary.path);
    }
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "PATH" || name == "TMPDIR") {
            continue;
        }
        // A faketime that the tests run under (as a check of reproducible
        // builds runs one) reaches nothing they start: its library would
        // take descriptors of a tight limit, shared memory that another
        // user cannot open, and the clock of the cases that run faketime
        // themselves. The tests read the kernel's clock (kernel_time).
        if (name.rfind("FAKETIME", 0) == 0 || name == "DONT_FAKE_MONOTONIC") {
            continue;
        }
        if (name == "LD_PRELOAD") {
            entry = without_faketime(entry);
            if (entry.empty()) {
                continue;
            }
        }
        // xdg-open's choice of browser, which a developer may have set.
        bool unset = name == "BROWSER";
        for (const auto& u : request.unset_env) {
            unset = unset || u == name;
        }
        if (!unset) {
            env.push_back(entry);
        }
    }
    for (const auto& set : request.set_env) {
        assign(env, set);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// In a forked child: standard input /dev/null, output and errors to out and
// err, the request's folder, a process group of its own (so that everything
// it starts can be ended together), then the program. Never returns.
[[noreturn]] void exec_request(const process_request& request, int out, int err, std::vector<char*>& args,
                               std::vector<char*>& env) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!request.folder.empty() && chdir(request.folder.c_str()) != 0) {
        _exit(126);
    }
    setpgid(0, 0);
    if (request.umask >= 0) {
        umask(static_cast<mode_t>(request.umask));
    }
    // execvpe looks a bare name up on this process's PATH: the request's.
    environ = env.data();
    execvpe(request.program.c_str(), args.data(), env.data());
    _exit(127);
}

}  // namespace

process_result run_process(const process_request& request) {
    process_result result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }
    std::vector<std::string> env_strings = merged_environment(request);
    std::vector<std::string> arg_strings = request.arguments;
    std::vector<char*> env = pointers(env_strings);
    std::vector<char*> args = pointers(arg_strings);

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        exec_request(request, out_pipe[1], err_pipe[1], args, env);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "fork failed";
        return result;
    }

    auto deadline = start + std::chrono::seconds(request.timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    if (request.stdout_unread) {
        close(out_pipe[0]);
        fds[0].fd = -1;
        --open_count;
    }
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    if (result.timed_out) {
        kill(-pid, SIGKILL);
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.status = 128 + WTERMSIG(wait_status);
    }
    return result;
}

int run_command(const std::vector<std::string>& command) {
    process_request request;
    request.program = command[0];
    request.arguments = command;
    return run_process(request).status;
}

std::string make_temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rururid-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

// The browsers that xdg-open hands a file to when nothing else takes it
// (lynx comes with cups-filters' recommends): a test's xdg-open must fail
// where the desktop has no application, whatever the machine has.
constexpr const char* xdg_open_browsers[] = {
    "x-www-browser", "www-browser", "firefox",          "iceweasel",     "seamonkey", "mozilla", "epiphany",
    "konqueror",     "chromium",    "chromium-browser", "google-chrome", "links2",    "elinks",  "links",
    "lynx",          "w3m"};

// A folder of links to the programs of the machine's PATH, for the life of
// the test process.
struct tools_folder {
    std::string path = make_temp_folder();
    tools_folder() {
        const char* inherited = std::getenv("PATH");
        for (const std::string& entry : split_list(inherited != nullptr ? inherited : "/usr/bin:/bin")) {
            std::error_code error;
            if (entry.empty() || entry[0] != '/') {
                continue;
            }
            for (const auto& program : std::filesystem::directory_iterator(entry, error)) {
                const std::string name = program.path().filename().string();
                const bool an_opener = std::any_of(openers.begin(), openers.end(), [&](const opener& row) {
                    return !row.library && name == row.name && name != "xdg-open";
                });
                const bool a_browser = std::any_of(std::begin(xdg_open_browsers), std::end(xdg_open_browsers),
                                                   [&](const char* browser) { return name == browser; });
                if (!an_opener && !a_browser && access(program.path().c_str(), X_OK) == 0 &&
                    !program.is_directory(error)) {
                    // The first of a name on PATH wins, as a shell finds it.
                    std::filesystem::create_symlink(program.path(), path + "/" + name, error);
                }
            }
        }
    }
    ~tools_folder() { remove_tree(path); }
};

}  // namespace

std::string tools_path() {
    static const tools_folder tools;
    return tools.path;
}

std::time_t kernel_time() {
    // The call itself: libfaketime answers the C library's.
    timespec now = {};
    (void)syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::string wait_for_file(const std::string& path, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (file_exists(path)) {
            // Give the writer a moment to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return read_file(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

std::string regex_quoted(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        if (std::strchr(".^$|()[]{}*+?\\", c) != nullptr) {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted;
}

std::string read_file(const std::string& path) {
    // read(2), not a stream: a /proc file of a process that has just ended
    // fails the read (ESRCH), which reads as empty here rather than throwing.
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    char block[65536];
    ssize_t got = 0;
    while ((got = read(fd, block, sizeof block)) > 0) {
        bytes.append(block, static_cast<std::size_t>(got));
    }
    (void)close(fd);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes, bool executable) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    if (executable) {
        chmod(path.c_str(), 0755);
    }
}

bool file_exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

process_request with_binds(const process_request& request,
                           const std::vector<std::pair<std::string, std::string>>& binds) {
    process_request wrapped = request;
    wrapped.program = "/usr/bin/unshare";
    // The mounts that hold the targets are made private in the new
    // namespace, so that no bind reaches the system's. Only those: in a
    // chroot the root is no mount of its own and cannot be made private.
    const char* bind_then_run =
        "while [ \"$1\" != -- ]; do\n"
        "  m=$2; while [ \"$m\" != / ] && ! mountpoint -q \"$m\"; do m=$(dirname \"$m\"); done\n"
        "  mountpoint -q \"$m\" && mount --make-rprivate \"$m\" && mount --bind \"$1\" \"$2\" || exit 125\n"
        "  shift 2\n"
        "done\n"
        "shift; exec \"$@\"";
    wrapped.arguments = {"unshare", "--mount", "--propagation", "unchanged",
                         "/bin/sh", "-c",      bind_then_run,   "sh"};
    for (const auto& [source, target] : binds) {
        wrapped.arguments.push_back(source);
        wrapped.arguments.push_back(target);
    }
    wrapped.arguments.push_back("--");
    wrapped.arguments.push_back(request.program);
    wrapped.arguments.insert(wrapped.arguments.end(),
                             request.arguments.begin() + (request.arguments.empty() ? 0 : 1),
                             request.arguments.end());
    return wrapped;
}

process_request without_gio(const process_request& request) {
    // An empty file by the library's name, found first by the dynamic
    // loader: dlopen and every program linked to GIO fail on it as where
    // the library is missing. No mount, so that it works in a chroot too.
    static const std::string folder = [] {
        std::string path = std::string(BUILD_DIR) + "/no-gio";
        std::filesystem::create_directories(path);
        write_file(path + "/libgio-2.0.so.0", "");
        return path;
    }();
    process_request hidden = request;
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    std::string value = folder;
    for (const auto& entry : request.set_env) {
        if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0) {
            inherited = entry.c_str() + 16;
        }
    }
    if (inherited != nullptr && *inherited != '\0') {
        value += std::string(":") + inherited;
    }
    hidden.set_env.push_back("LD_LIBRARY_PATH=" + value);
    return hidden;
}

process_request under_strace(const process_request& request, const std::vector<std::string>& options) {
    process_request traced = request;
    traced.program = "strace";
    traced.arguments = {"strace"};
    traced.arguments.insert(traced.arguments.end(), options.begin(), options.end());
    traced.arguments.push_back(request.program);
    if (!request.arguments.empty()) {
        traced.arguments.insert(traced.arguments.end(), request.arguments.begin() + 1,
                                request.arguments.end());
    }
    return without_leak_check(traced);
}

process_request without_leak_check(const process_request& request) {
    process_request unchecked = request;
    const char* asan = std::getenv("ASAN_OPTIONS");
    unchecked.set_env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                ":detect_leaks=0");
    return unchecked;
}

int start_background(const process_request& request, const std::string& out_file) {
    std::vector<std::string> env_strings = merged_environment(request);
    std::vector<std::string> arg_strings = request.arguments;
    std::vector<char*> env = pointers(env_strings);
    std::vector<char*> args = pointers(arg_strings);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        exec_request(request, out, out, args, env);
    }
    return pid;
}

int start_x_server(const process_request& request, const std::string& out_file, std::string* number) {
    const int pid = start_background(request, out_file);
    number->clear();
    for (int i = 0; i < 200 && number->empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::istringstream out(read_file(out_file));
        std::string line;
        while (std::getline(out, line) && !out.eof()) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                *number = line;
            }
        }
    }
    return pid;
}

void stop_background(int pid) {
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void kill_leaving_nothing(int pid) {
    // The sockets it holds (socket:[inode] among its descriptors), by the
    // names that /proc/net/unix gives their inodes.
    std::set<std::string> inodes;
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    std::vector<std::string> sockets;
    std::istringstream table(read_file("/proc/net/unix"));
    for (std::string line; std::getline(table, line);) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string field[8];
        for (std::string& f : field) {
            fields >> f;
        }
        if (inodes.count(field[6]) != 0 && field[7].rfind("/tmp/", 0) == 0) {
            sockets.push_back(field[7]);
        }
    }
    kill(pid, SIGKILL);
    for (int i = 0; i < 100 && file_exists("/proc/" + std::to_string(pid) + "/fd/0"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const std::string& socket : sockets) {
        struct stat status = {};
        if (lstat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            (void)unlink(socket.c_str());
        }
    }
}

std::vector<int> processes_with_env(const std::string& entry) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid == getpid()) {
            continue;
        }
        const std::string environment = read_file("/proc/" + std::string(item->d_name) + "/environ");
        for (std::size_t begin = 0; begin < environment.size();) {
            std::size_t stop = environment.find('\0', begin);
            if (stop == std::string::npos) {
                stop = environment.size();
            }
            if (environment.compare(begin, stop - begin, entry) == 0) {
                found.push_back(static_cast<int>(pid));
                break;
            }
            begin = stop + 1;
        }
    }
    closedir(proc);
    return found;
}

int listen_on_socket(const std::string& path, int backlog) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    (void)std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, backlog) != 0) {
        std::perror("listen_on_socket");
        std::abort();
    }
    return fd;
}

int connect_to_socket(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    (void)std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        (void)close(fd);
        return -1;
    }
    return fd;
}
