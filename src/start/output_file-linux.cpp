#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "output_file.hpp"

namespace {

// Enough to explain a failure. The application keeps the file for as long
// as it runs, so it cannot grow: writes past its end fail.
constexpr off_t output_file_bytes = off_t{64} * 1024;

}  // namespace

int open_output_file() {
    const int memory = memfd_create("start-output", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory >= 0) {
        if (ftruncate(memory, output_file_bytes) == 0 &&
            fcntl(memory, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0) {
            return memory;
        }
        (void)close(memory);
    }
    return open_unlinked_output_file();
}
