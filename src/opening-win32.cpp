// Windows: cmd's own start command opens the file with the application
// registered for its extension and returns without waiting for it.
#include <cerrno>
#include <cstdlib>

#include "opening.hpp"

int open_with_interpreter(const char* command, const char* /*program_path*/, int* spawn_error) {
    // Here system() returns cmd's exit code itself, or -1 when cmd could
    // not be started.
    const int status = std::system(command);  // NOLINT(cert-env33-c): the command is the job
    *spawn_error = status == -1 ? (errno != 0 ? errno : ENOENT) : 0;
    return status == -1 ? 127 : status;
}
