#include "output_file.hpp"

// No sealed memory file here.
int open_output_file() {
    return open_unlinked_output_file();
}
