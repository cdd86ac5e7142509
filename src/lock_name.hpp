// The name of the lock file that LibreOffice keeps beside a document it has
// open, ".~lock.NAME#" in the document's folder. Pure text, for the tool and
// for start alike.
#pragma once

#include <cstddef>
#include <cstring>

// The lock's name for a path of length bytes, and its NUL.
constexpr std::size_t lock_name_size(std::size_t length) {
    return length + sizeof ".~lock.#";
}

// The lock file for the document at path, of length bytes, into lock, which
// holds lock_name_size(length) bytes: path's folder kept as it is given.
inline void lock_file_name(const char* path, std::size_t length, char* lock) {
    std::size_t folder = length;
    while (folder > 0 && path[folder - 1] != '/' && path[folder - 1] != '\\') {
        --folder;
    }
    std::memcpy(lock, path, folder);
    std::memcpy(lock + folder, ".~lock.", 7);
    std::memcpy(lock + folder + 7, path + folder, length - folder);
    lock[length + 7] = '#';
    lock[length + 8] = '\0';
}
