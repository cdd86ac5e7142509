// Windows: cmd's own start command opens the file with the application
// registered for its extension and returns without waiting for it.
#include <cstdlib>

#include "calendar_file.hpp"
#include "opening.hpp"

int open_calendar_file(const char* /*program_path*/) {
    // Here system() returns cmd's exit code itself, or -1.
    return std::system(open_command);  // NOLINT(cert-env33-c): the command is the job
}

void ignore_broken_pipes() {
    // Windows has no SIGPIPE: a write to a closed pipe fails by itself.
}
