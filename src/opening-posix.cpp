// Linux, macOS and the other POSIX systems have no start command; the tool
// ships its own (src/start/), beside the executable in the build
// tree and in libexec/rururid/ when installed, and puts it first on the PATH
// that the command interpreter sees.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "exit_status.hpp"
#include "opening.hpp"
#include "own_executable.hpp"
#include "plain_text.hpp"
#include "search_path.hpp"
#include "system_calls.hpp"

#ifndef RURURID_START_FROM_BIN
#define RURURID_START_FROM_BIN "../libexec/rururid"
#endif

namespace {

// The longest name of a start that the tool looks for: its own folder, the
// way from there to the installed one, "/start".
constexpr std::size_t start_path_max = PATH_MAX + sizeof "/" RURURID_START_FROM_BIN + sizeof "/start";

// A folder that PATH can name, into entry of start_path_max bytes: the
// folder itself, or, when it holds the PATH separator, a name for it
// through a descriptor that the interpreter and start inherit. "" when
// there is none. *held is that descriptor or -1.
void path_entry_for(const char* folder, char* entry, int* held) {
    *held = -1;
    entry[0] = '\0';
    if (!contains(folder, ':')) {
        std::memcpy(entry, folder, std::strlen(folder) + 1);
        return;
    }
    // The interpreter looks start up through it. Where the system has no
    // such names the folder is left out: the tool is then a copy alone.
    *held = sys::open_inherited_folder(folder, entry);
}

// Puts folder in front of PATH when it holds an executable start. *held is
// the descriptor to close once the interpreter is done, or -1.
bool prefer_start_in(const char* folder, int* held) {
    char entry[start_path_max];
    path_entry_for(folder, entry, held);
    const std::size_t length = std::strlen(entry);
    char start[start_path_max + sizeof "/start"];
    std::memcpy(start, entry, length);
    std::memcpy(start + length, "/start", sizeof "/start");
    if (length == 0 || access(start, X_OK) != 0) {
        if (*held >= 0) {
            (void)close(*held);
            *held = -1;
        }
        return false;
    }
    const char* inherited = std::getenv("PATH");
    // An unset PATH means the interpreter's default search; keep that behind.
    if (inherited == nullptr || *inherited == '\0') {
        inherited = default_search_path;
    }
    // PATH may be of any length: allocated, as no other name here is.
    const std::size_t inherited_length = std::strlen(inherited);
    auto* path = static_cast<char*>(std::malloc(length + 1 + inherited_length + 1));
    if (path == nullptr) {
        return false;
    }
    std::memcpy(path, entry, length);
    path[length] = ':';
    std::memcpy(path + length + 1, inherited, inherited_length + 1);
    const bool set = setenv("PATH", path, 1) == 0;
    std::free(path);
    return set;
}

// Returns the descriptor that PATH now relies on, or -1.
int prefer_own_start(const char* program_path) {
    int held = -1;
    char folder[start_path_max];
    own_executable(program_path, folder);
    char* slash = last_of(folder, '/');
    if (slash == nullptr) {
        return held;
    }
    // The folder alone: "/" for one at the root.
    slash[slash == folder ? 1 : 0] = '\0';
    // The build tree keeps start beside the executable; an installed tool
    // finds it in its private libexec folder, off the user's PATH.
    if (!prefer_start_in(folder, &held)) {
        const std::size_t length = slash == folder ? 0 : std::strlen(folder);
        std::memcpy(folder + length, "/" RURURID_START_FROM_BIN, sizeof "/" RURURID_START_FROM_BIN);
        (void)prefer_start_in(folder, &held);
    }
    return held;
}

// Sets what a signal does: SIG_IGN or SIG_DFL, as signal() would.
void handle_signal(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    (void)sigaction(number, &action, nullptr);
}

}  // namespace

int open_with_interpreter(const char* command, const char* program_path, int* spawn_error) {
    int held = prefer_own_start(program_path);
    // The interpreter, start and the application begin with the usual
    // signal settings, whatever this tool's caller left; and system() can
    // only wait for its child when SIGCHLD is not ignored.
    handle_signal(SIGPIPE, SIG_DFL);
    handle_signal(SIGXFSZ, SIG_DFL);
    handle_signal(SIGCHLD, SIG_DFL);
    errno = 0;
    int status = std::system(command);  // NOLINT(cert-env33-c): the command is the job
    const int error = errno;
    if (held >= 0) {
        (void)close(held);
    }
    // No interpreter could be started (no process left, say): newer glibc
    // answers -1, older ones as a shell that ended with 127, the spawn's
    // error in errno, which a shell that ran leaves alone. -1 would read
    // as the usage status, so it becomes the 127 that older ones give.
    *spawn_error = 0;
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127 && error != 0 && error != EINTR)) {
        *spawn_error = error != 0 ? error : EAGAIN;
        return 127;
    }
    // system() answers with a wait status; returned raw from main only its
    // low byte would survive, and "not found" (127 << 8) would read as 0.
    return exit_status_of(status);
}
