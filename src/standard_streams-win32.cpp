#include "standard_streams.hpp"

void open_standard_streams() {
    // Windows hands out handles, not the lowest free number: nothing to do.
}

void ignore_broken_pipes() {
    // Windows has no SIGPIPE: a write to a closed pipe fails by itself.
}

void ignore_file_size_signal() {
    // Windows has no SIGXFSZ.
}
