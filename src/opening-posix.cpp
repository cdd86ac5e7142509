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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "calendar_file.hpp"
#include "opening.hpp"

#ifndef RURURID_START_FROM_BIN
#define RURURID_START_FROM_BIN "../libexec/rururid"
#endif

namespace {

// Absolute path of the running executable, resolved through links, or "".
// The kernel's answer beats argv[0], which the caller can set freely.
std::string own_executable(const char* program_path) {
    char resolved[PATH_MAX];
#if defined(__linux__)
    ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0) {
        return std::string(resolved, static_cast<std::size_t>(length));
    }
#elif defined(__APPLE__)
    char raw[PATH_MAX];
    uint32_t size = sizeof raw;
    if (_NSGetExecutablePath(raw, &size) == 0 && realpath(raw, resolved) != nullptr) {
        return resolved;
    }
#endif
    // Elsewhere argv[0] names the executable when it holds a slash; a bare
    // name came from PATH, where our start is not to be looked for.
    if (program_path != nullptr && std::string(program_path).find('/') != std::string::npos &&
        realpath(program_path, resolved) != nullptr) {
        return resolved;
    }
    return "";
}

// A folder that PATH can name: the folder itself, or, when it holds the
// PATH separator, a name for it through a descriptor that the interpreter
// and start inherit. "" when there is none. *held is that descriptor or -1.
std::string path_entry_for(const std::string& folder, int* held) {
    *held = -1;
    if (folder.find(':') == std::string::npos) {
        return folder;
    }
#if defined(__linux__)
    // Not close-on-exec: the interpreter looks start up through it.
    int fd = open(folder.c_str(), O_PATH | O_DIRECTORY);
    if (fd >= 0) {
        *held = fd;
        return "/proc/self/fd/" + std::to_string(fd);
    }
#endif
    // Elsewhere such a folder is left out: the tool is then a copy alone.
    return "";
}

// Puts folder in front of PATH when it holds an executable start. *held is
// the descriptor to close once the interpreter is done, or -1.
bool prefer_start_in(const std::string& folder, int* held) {
    std::string entry = path_entry_for(folder, held);
    if (entry.empty() || access((entry + "/start").c_str(), X_OK) != 0) {
        if (*held >= 0) {
            (void)close(*held);
            *held = -1;
        }
        return false;
    }
    const char* inherited = std::getenv("PATH");
    // An unset PATH means the interpreter's default search; keep that behind.
    std::string path = entry;
    path += ':';
    path += inherited != nullptr && *inherited != '\0' ? inherited : "/usr/bin:/bin";
    return setenv("PATH", path.c_str(), 1) == 0;
}

// Returns the descriptor that PATH now relies on, or -1.
int prefer_own_start(const char* program_path) {
    int held = -1;
    std::string executable = own_executable(program_path);
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) {
        return held;
    }
    std::string folder = slash == 0 ? "/" : executable.substr(0, slash);
    // The build tree keeps start beside the executable; an installed tool
    // finds it in its private libexec folder, off the user's PATH.
    if (!prefer_start_in(folder, &held)) {
        std::string installed = folder == "/" ? "" : folder;
        installed += "/" RURURID_START_FROM_BIN;
        (void)prefer_start_in(installed, &held);
    }
    return held;
}

}  // namespace

void ignore_broken_pipes() {
    // A reader that has gone away then makes the write fail, and the status
    // still says what happened, instead of a kill by SIGPIPE.
    (void)signal(SIGPIPE, SIG_IGN);
}

int open_calendar_file(const char* program_path) {
    int held = prefer_own_start(program_path);
    // The interpreter, start and the application begin with the usual
    // signal settings, whatever this tool's caller left; and system() can
    // only wait for its child when SIGCHLD is not ignored.
    (void)signal(SIGPIPE, SIG_DFL);
    (void)signal(SIGCHLD, SIG_DFL);
    errno = 0;
    int status = std::system(open_command);  // NOLINT(cert-env33-c): the command is the job
    const int error = errno;
    if (held >= 0) {
        (void)close(held);
    }
    // No interpreter could be started (no process left, say): newer glibc
    // answers -1, older ones as a shell that ended with 127. -1 would read
    // as the usage status, so it becomes the 127 that older ones give.
    if (status == -1) {
        (void)std::printf("cannot run \"%s\": no command interpreter could be started (%s)\n", open_command,
                          std::strerror(error != 0 ? error : EAGAIN));
        (void)std::fflush(stdout);
        return 127;
    }
    // system() answers with a wait status; returned raw from main only its
    // low byte would survive, and "not found" (127 << 8) would read as 0.
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}
