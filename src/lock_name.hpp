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

namespace lock_name_detail {

// lock_file_name for characters of any width.
template <typename Char>
void lock_file_name(const Char* path, std::size_t length, Char* lock) {
    std::size_t folder = length;
    while (folder > 0 && path[folder - 1] != '/' && path[folder - 1] != '\\') {
        --folder;
    }
    static constexpr char mark[] = ".~lock.";
    std::memcpy(lock, path, folder * sizeof(Char));
    for (std::size_t i = 0; i < sizeof mark - 1; ++i) {
        lock[folder + i] = static_cast<Char>(mark[i]);
    }
    std::memcpy(lock + folder + sizeof mark - 1, path + folder, (length - folder) * sizeof(Char));
    lock[length + 7] = '#';
    lock[length + 8] = '\0';
}

}  // namespace lock_name_detail

// The lock file for the document at path, of length bytes, into lock, which
// holds lock_name_size(length) bytes: path's folder kept as it is given.
inline void lock_file_name(const char* path, std::size_t length, char* lock) {
    lock_name_detail::lock_file_name(path, length, lock);
}

// The same for a wide path (Windows' names) of length characters.
inline void lock_file_name(const wchar_t* path, std::size_t length, wchar_t* lock) {
    lock_name_detail::lock_file_name(path, length, lock);
}
