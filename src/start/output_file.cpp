/*
 * Keeps a started program's output in a file that has no name left, and reads it back through the
 * same descriptor.
 */
#include "output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

int open_unlinked_output_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* folder : {tmpdir, "/tmp"}) {
        if (folder == nullptr || folder[0] == '\0') {
            continue;
        }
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
    // Descriptors duplicated from this one share its offset, so the offset tells how much they
    // wrote; setting it back to 0 below starts the next count.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    std::string text(end > 0 ? static_cast<std::size_t>(end) : 0, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    (void)lseek(fd, 0, SEEK_SET);
    return text;
}
