/*
 * Asks dyld for the executable's path, then resolves its links with realpath.
 */
#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include "own_executable.hpp"

bool kernel_executable(char* resolved) {
    char raw[PATH_MAX];
    uint32_t size = sizeof raw;
    // A path too long for raw gives a nonzero result, hence false.
    return _NSGetExecutablePath(raw, &size) == 0 && realpath(raw, resolved) != nullptr;
}
