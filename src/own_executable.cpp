/*
 * Tries kernel_executable, then realpath on program_path, and ends with an empty string.
 */
#include "own_executable.hpp"

#include <limits.h>
#include <stdlib.h>

#include "plain_text.hpp"

void own_executable(const char* program_path, char* resolved) {
    if (kernel_executable(resolved)) {
        return;
    }
    if (program_path == nullptr || !contains(program_path, '/') ||
        realpath(program_path, resolved) == nullptr) {
        // A failed realpath leaves the contents of resolved unspecified.
        resolved[0] = '\0';
    }
}
