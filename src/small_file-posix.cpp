/*
 * Opens by name, checks the type on the descriptor itself, then reads until the buffer is full or
 * the file ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "small_file.hpp"

int open_regular_file(int folder, const char* path) {
    // The type is known only once open, so without O_NONBLOCK a FIFO with no writer would block
    // here.
    const int fd = openat(folder, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        (void)close(fd);
        return -1;
    }
    return fd;
}

long read_small_file(int folder, const char* path, char* text, std::size_t size) {
    const int fd = open_regular_file(folder, path);
    if (fd < 0) {
        return -1;
    }
    long length = 0;
    while (static_cast<std::size_t>(length) < size) {
        const ssize_t got = read(fd, text + length, size - static_cast<std::size_t>(length));
        if (got <= 0) {
            // An error discards what was already read; end of file keeps the count, 0 for an empty
            // file.
            length = got < 0 ? -1 : length;
            break;
        }
        length += got;
    }
    (void)close(fd);
    return length;
}
