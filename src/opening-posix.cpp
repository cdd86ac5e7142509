// Linux, macOS and the other POSIX systems have no start command; the tool
// ships its own (src/start-posix.cpp), beside the executable in the build tree and in
// libexec/rururid/ when installed, and puts it first on the PATH that the
// command interpreter sees.
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "opening.hpp"
#include "sheet.hpp"

#ifndef RURURID_START_FROM_BIN
#define RURURID_START_FROM_BIN "../libexec/rururid"
#endif

namespace {

// Absolute path of the running executable, resolved through links, or
// false. The kernel's answer beats argv[0], which the caller can set freely.
bool own_executable(const char* program_path, char (&resolved)[PATH_MAX]) {
#if defined(__linux__)
    ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0) {
        resolved[length] = '\0';
        return true;
    }
#elif defined(__APPLE__)
    char raw[PATH_MAX];
    uint32_t size = sizeof raw;
    if (_NSGetExecutablePath(raw, &size) == 0 && realpath(raw, resolved) != nullptr) {
        return true;
    }
#endif
    // Elsewhere argv[0] names the executable when it holds a slash; a bare
    // name came from PATH, where our start is not to be looked for.
    return program_path != nullptr && std::strchr(program_path, '/') != nullptr &&
           realpath(program_path, resolved) != nullptr;
}

// Writes folder + "/" + leaf to out; false when it does not fit.
bool join_path(char (&out)[PATH_MAX], const char* folder, const char* leaf) {
    std::size_t folder_length = std::strlen(folder);
    std::size_t leaf_length = std::strlen(leaf);
    if (folder_length + 1 + leaf_length + 1 > sizeof out) {
        return false;
    }
    std::memcpy(out, folder, folder_length);
    out[folder_length] = '/';
    std::memcpy(out + folder_length + 1, leaf, leaf_length + 1);
    return true;
}

// Puts folder in front of PATH when it holds an executable start.
bool prefer_start_in(const char* folder) {
    char start[PATH_MAX];
    if (!join_path(start, folder, "start") || access(start, X_OK) != 0) {
        return false;
    }
    const char* path = std::getenv("PATH");
    // An unset PATH means the interpreter's default search; keep that behind.
    if (path == nullptr || *path == '\0') {
        path = "/usr/bin:/bin";
    }
    std::size_t size = std::strlen(folder) + 1 + std::strlen(path) + 1;
    char* value = static_cast<char*>(std::malloc(size));
    if (value == nullptr) {
        return false;
    }
    std::strcpy(value, folder);
    std::strcat(value, ":");
    std::strcat(value, path);
    bool set = setenv("PATH", value, 1) == 0;
    std::free(value);
    return set;
}

void prefer_own_start(const char* program_path) {
    char executable[PATH_MAX];
    if (!own_executable(program_path, executable)) {
        return;
    }
    char* slash = std::strrchr(executable, '/');
    if (slash == nullptr) {
        return;
    }
    *slash = '\0';
    const char* folder = executable[0] != '\0' ? executable : "/";
    // The build tree keeps start beside the executable; an installed tool
    // finds it in its private libexec folder, off the user's PATH.
    char installed[PATH_MAX];
    if (!prefer_start_in(folder) && join_path(installed, folder, RURURID_START_FROM_BIN)) {
        prefer_start_in(installed);
    }
}

}  // namespace

int open_calendar_file(const char* program_path) {
    prefer_own_start(program_path);
    int status = std::system("start " RURURID_CALENDAR_FILE);  // NOLINT(cert-env33-c): the command is the job
    // system() answers with a wait status; returned raw from main only its
    // low byte would survive, and "not found" (127 << 8) would read as 0.
    if (status == -1) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}
