// The name under which Linux's /proc shows a descriptor of this process.
#pragma once

#include <cstddef>

// "/proc/self/fd/" and the ten digits that an int's descriptor may have.
inline constexpr std::size_t descriptor_path_size = sizeof "/proc/self/fd/" + 10;

// "/proc/self/fd/FD" into path, of descriptor_path_size bytes; fd >= 0.
inline void descriptor_path(int fd, char* path) {
    static constexpr char prefix[] = "/proc/self/fd/";
    for (std::size_t i = 0; i < sizeof prefix - 1; ++i) {
        *path++ = prefix[i];
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + fd % 10);
        fd /= 10;
    } while (fd != 0);
    while (count > 0) {
        *path++ = digits[--count];
    }
    *path = '\0';
}
