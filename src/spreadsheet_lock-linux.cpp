// Linux: which processes hold a file is told by /proc, each process's
// open descriptors in its fd folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "small_file.hpp"
#include "spreadsheet_lock.hpp"

namespace {

// The listing of the folder name in the folder at, or nullptr.
DIR* open_listing(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr && fd >= 0) {
        (void)close(fd);
    }
    return listing;
}

// Whether the process whose /proc folder is open on process holds the
// file among its descriptors.
seen holds_file(int process, const struct stat& file) {
    DIR* listing = open_listing(process, "fd");
    if (listing == nullptr) {
        return seen::unseen;
    }
    const int descriptors = dirfd(listing);
    seen held = seen::not_held;
    while (const dirent* entry = readdir(listing)) {
        struct stat open_file = {};
        if (entry->d_name[0] != '.' && fstatat(descriptors, entry->d_name, &open_file, 0) == 0 &&
            open_file.st_dev == file.st_dev && open_file.st_ino == file.st_ino) {
            held = seen::held;
            break;
        }
    }
    (void)closedir(listing);
    return held;
}

// True when the process whose /proc folder is open on process is
// LibreOffice's, by the name the kernel keeps for it.
bool is_libreoffice(int process) {
    char name[32] = {};
    const long length = read_small_file(process, "comm", name, sizeof name);
    static constexpr char libreoffice[] = "soffice.bin\n";
    if (length != static_cast<long>(sizeof libreoffice - 1)) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof libreoffice - 1; ++i) {
        if (name[i] != libreoffice[i]) {
            return false;
        }
    }
    return true;
}

// Whether every process of the machine shows in the /proc open on
// processes: not in a PID namespace below the machine's first (a
// sandbox's), whose /proc shows none outside it. The first one's number is
// the kernel's own constant; a kernel that tells no namespaces has only it.
bool whole_machine_seen(int processes) {
    constexpr ino_t first_pid_namespace = 0xEFFFFFFCU;
    struct stat namespace_status = {};
    return fstatat(processes, "self/ns/pid", &namespace_status, 0) != 0 ||
           namespace_status.st_ino == first_pid_namespace;
}

}  // namespace

seen libreoffice_of_this_user_holds_file(const struct stat& file) {
    DIR* processes = open_listing(AT_FDCWD, "/proc");
    if (processes == nullptr) {
        return seen::unseen;
    }
    const int processes_fd = dirfd(processes);
    // A /proc of another PID namespace shows other processes than this
    // one's, and no /proc/self: none of this user's can be seen there.
    struct stat self = {};
    seen held = fstatat(processes_fd, "self", &self, 0) == 0 ? seen::not_held : seen::unseen;
    bool unseen_one = false;
    const dirent* entry = nullptr;
    while (held != seen::unseen && (entry = readdir(processes)) != nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int process = openat(processes_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat status = {};
        if (process < 0) {
            continue;
        }
        const seen one = fstat(process, &status) == 0 && status.st_uid == getuid() && is_libreoffice(process)
                             ? holds_file(process, file)
                             : seen::not_held;
        (void)close(process);
        if (one == seen::held) {
            held = one;
            break;
        }
        // One whose files cannot be looked into may hold it; another may
        // still be seen to.
        unseen_one = unseen_one || one == seen::unseen;
    }
    if (held == seen::not_held && (unseen_one || !whole_machine_seen(processes_fd))) {
        held = seen::unseen;
    }
    (void)closedir(processes);
    return held;
}
