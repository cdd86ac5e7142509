/*
 * Asks Linux's /proc/self/exe link for the running program's path.
 */
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "own_executable.hpp"

bool kernel_executable(char* resolved) {
    // readlink writes no NUL, so one byte is kept for it.
    const ssize_t length = readlink("/proc/self/exe", resolved, PATH_MAX - 1);
    if (length <= 0) {
        return false;
    }
    resolved[length] = '\0';
    return true;
}
