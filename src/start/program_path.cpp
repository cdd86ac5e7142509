/*
 * Finds the file to run by testing candidates in order, the first that passes winning. Each call
 * reads PATH and the disk anew, so a result holds only for that moment.
 */
#include "program_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "paths.hpp"
#include "search_path.hpp"

namespace {

// An executable file that is no folder; for root, whom access lets run
// anything, one with an execute bit set.
bool is_program(const std::string& path) {
    struct stat status = {};
    // The folder test is needed because X_OK on a folder only means it may be searched.
    if (access(path.c_str(), X_OK) != 0 || stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    return getuid() != 0 || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

std::string find_program(const std::string& program) {
    if (program.empty()) {
        return "";
    }
    if (program.find('/') != std::string::npos) {
        return is_program(program) ? absolute(program) : "";
    }
    const char* path = std::getenv("PATH");
    // A PATH that is set but empty splits into one empty entry, so only the current folder is
    // searched.
    for (const std::string& entry : split_list(path != nullptr ? path : default_search_path)) {
        const std::string candidate = (entry.empty() ? "." : entry) + "/" + program;
        if (is_program(candidate)) {
            // Only a hit from an empty entry is made full; a relative entry of PATH gives a
            // relative result.
            return entry.empty() ? absolute(candidate) : candidate;
        }
    }
    return "";
}

bool on_path(const char* name) {
    return !find_program(name).empty();
}
