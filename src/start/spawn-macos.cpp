// macOS: posix_spawn starts the session and, with
// POSIX_SPAWN_CLOEXEC_DEFAULT, passes on only what the actions name.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

#include "spawn.hpp"

// Not declared by macOS's headers.
extern char** environ;

int spawn_detached(const std::string& program, const std::vector<std::string>& argv, int output,
                   const std::string& folder, pid_t* pid) {
    // Only open is run here, from start's own folder.
    if (!folder.empty()) {
        return ENOTSUP;
    }
    std::vector<char*> words = words_of(argv);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return errno;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        (void)posix_spawn_file_actions_destroy(&actions);
        return errno;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT);
    (void)posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    (void)posix_spawn_file_actions_adddup2(&actions, output, 1);
    (void)posix_spawn_file_actions_adddup2(&actions, output, 2);
    const int error = posix_spawn(pid, program.c_str(), &actions, &attributes, words.data(), environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    return error;
}
