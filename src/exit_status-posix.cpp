/*
 * Maps SIGKILL, number 9, to 137, which an exit with 137 also gives.
 */
#include <sys/wait.h>

#include "exit_status.hpp"

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    if (WIFSIGNALED(wait_status)) {
        return 128 + WTERMSIG(wait_status);
    }
    return wait_status;
}
