#include <cstdio>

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

void write_standard_output(const char* text, std::size_t length) {
    // Through the C runtime's stream, in the console's text mode: each LF
    // goes out as CR LF, as the tool has always written.
    (void)std::fwrite(text, 1, length, stdout);
    (void)std::fflush(stdout);
}

void write_standard_error(const char* text, std::size_t length) {
    (void)std::fwrite(text, 1, length, stderr);
    (void)std::fflush(stderr);
}
