// glibc 2.34 and later: posix_spawn starts the session and closes start's
// descriptors itself, so that no copy of start runs any code of its own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

#include "spawn.hpp"

// Returns 0 once the program is started, else an error number. The child leads a session of its
// own, with output as both its standard output and its standard error.
int spawn_detached(const std::string& program, const std::vector<std::string>& argv, int output,
                   const std::string& folder, pid_t* pid) {
    std::vector<char*> words = words_of(argv);
    // The child carries these actions out in the order they are added: output must be copied to 1
    // and 2 before everything from 3 up is closed, or there would be nothing left to copy.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return errno;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        (void)posix_spawn_file_actions_destroy(&actions);
        return errno;
    }
    // An ignored signal stays ignored across an exec, so SIGPIPE is put back to its default for
    // the program.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    (void)posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    (void)posix_spawn_file_actions_adddup2(&actions, output, 1);
    (void)posix_spawn_file_actions_adddup2(&actions, output, 2);
    (void)posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The folder changes before the exec, so a relative program would be looked up from there.
    if (!folder.empty()) {
        (void)posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    const int error = posix_spawn(pid, program.c_str(), &actions, &attributes, words.data(), environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    return error;
}
