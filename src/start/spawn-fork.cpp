// Elsewhere (an older C library, the BSDs): the same set-up by hand, in a
// child that sets itself up and runs the program, its exec's failure
// carried back on a pipe that a successful exec closes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "spawn.hpp"

namespace {

// Marks every descriptor from first up close-on-exec.
void mark_close_on_exec_from(int first) {
    const long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
        (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

}  // namespace

int spawn_detached(const std::string& program, const std::vector<std::string>& argv, int output,
                   const std::string& folder, pid_t* pid) {
    std::vector<char*> words = words_of(argv);
    int exec_pipe[2];
    if (pipe(exec_pipe) != 0) {
        return errno;
    }
    (void)fcntl(exec_pipe[0], F_SETFD, FD_CLOEXEC);
    (void)fcntl(exec_pipe[1], F_SETFD, FD_CLOEXEC);
    *pid = fork();
    if (*pid == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) {
            (void)dup2(null_in, 0);
        }
        (void)dup2(output, 1);
        (void)dup2(output, 2);
        (void)signal(SIGPIPE, SIG_DFL);
        (void)setsid();
        mark_close_on_exec_from(3);
        if (folder.empty() || chdir(folder.c_str()) == 0) {
            execv(program.c_str(), words.data());
        }
        const int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    const int fork_error = errno;
    (void)close(exec_pipe[1]);
    if (*pid < 0) {
        (void)close(exec_pipe[0]);
        return fork_error;
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = read(exec_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    (void)close(exec_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        (void)waitpid(*pid, nullptr, 0);
        return error;
    }
    return 0;
}
