#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.hpp"

void open_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat status = {};
        if (fstat(fd, &status) != 0 && errno == EBADF) {
            // The lowest free number: this one, as the ones below are open.
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                (void)close(opened);
            }
        }
    }
}

namespace {

void write_whole(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void write_standard_output(const char* text, std::size_t length) {
    write_whole(1, text, length);
}

void write_standard_error(const char* text, std::size_t length) {
    write_whole(2, text, length);
}

void ignore_broken_pipes() {
    // A reader that has gone away then makes the write fail, and the status
    // still says what happened, instead of a kill by SIGPIPE.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGPIPE, &ignore, nullptr);
}

void ignore_file_size_signal() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGXFSZ, &ignore, nullptr);
}
