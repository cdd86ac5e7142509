#include "own_executable.hpp"

// The BSDs and the rest: no portable way to ask; argv[0] decides.
bool kernel_executable(char* resolved) {
    resolved[0] = '\0';
    return false;
}
