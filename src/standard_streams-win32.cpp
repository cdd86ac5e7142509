#include "standard_streams.hpp"

void open_standard_streams() {
    // Windows hands out handles, not the lowest free number: nothing to do.
}
