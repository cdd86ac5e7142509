/*
 * Captures a program's output in a file without a name and reads it back through the same
 * descriptor. The file offset is the only record of how much was written.
 */
#include "output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

int open_unlinked_output_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* folder : {tmpdir, "/tmp"}) {
        if (folder == nullptr || folder[0] == '\0') {
            continue;
        }
        // Built afresh for each folder, as mkstemp writes over the X's in place.
        std::string name = std::string(folder) + "/start.XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) {
            (void)unlink(name.c_str());
            (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
            return fd;
        }
    }
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

std::string take_output(int fd) {
    // Descriptors made by dup2 share one offset, so this is where the writers stopped. pread
    // leaves it alone; the rewind at the end makes the next call count from zero.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    std::string text;
    char buffer[4096];
    for (off_t offset = 0; offset < end;) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(sizeof buffer, end - offset));
        const ssize_t n = pread(fd, buffer, wanted, offset);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    (void)lseek(fd, 0, SEEK_SET);
    return text;
}
