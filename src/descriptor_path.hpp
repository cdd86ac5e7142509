// The name under which Linux's /proc shows a descriptor of this process.
#pragma once

#include <cstddef>

#include "decimal.hpp"

// "/proc/self/fd/" and the ten digits that an int's descriptor may have.
inline constexpr std::size_t descriptor_path_size = sizeof "/proc/self/fd/" + 10;

// "/proc/self/fd/FD" into path, of descriptor_path_size bytes; fd >= 0.
inline void descriptor_path(int fd, char* path) {
    static constexpr char prefix[] = "/proc/self/fd/";
    for (std::size_t i = 0; i < sizeof prefix - 1; ++i) {
        *path++ = prefix[i];
    }
    *append_decimal(path, static_cast<unsigned long long>(fd)) = '\0';
}
