#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "spreadsheet_lock.hpp"

namespace {

// The lock's text, read only when it is a regular file: a FIFO or a device
// of that name (anyone may make one in a shared folder) is no lock, and
// opening it could block or do harm. false when there is no lock.
bool read_lock(const std::string& lock, std::string* text) {
    struct stat status = {};
    if (lstat(lock.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    int fd = open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // There, but not for this user to read: it still counts.
        text->clear();
        return true;
    }
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        (void)close(fd);
        return false;
    }
    char buffer[1024];
    ssize_t length = read(fd, buffer, sizeof buffer);
    (void)close(fd);
    text->assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return true;
}

// True when a LibreOffice process of this user may be running; where the
// processes cannot be listed, one is taken to be.
bool libreoffice_of_this_user_runs() {
#if defined(__linux__)
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return true;
    }
    bool found = false;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat status = {};
        if (stat(folder.c_str(), &status) != 0 || status.st_uid != getuid()) {
            continue;
        }
        std::FILE* comm = std::fopen((folder + "/comm").c_str(), "r");
        if (comm == nullptr) {
            continue;
        }
        char name[32] = {};
        const bool read = std::fgets(name, sizeof name, comm) != nullptr;
        (void)std::fclose(comm);
        if (read && std::strcmp(name, "soffice.bin\n") == 0) {
            found = true;
            break;
        }
    }
    (void)closedir(processes);
    return found;
#else
    return true;
#endif
}

}  // namespace

bool libreoffice_holds(const std::string& path) {
    std::string text;
    if (!read_lock(lock_file_for(path), &text)) {
        return false;
    }
    std::string user;
    std::string host;
    if (!parse_lock_owner(text, &user, &host)) {
        return true;
    }
    const passwd* own = getpwuid(getuid());
    char own_host[256] = {};
    if (own == nullptr || gethostname(own_host, sizeof own_host - 1) != 0 || user != own->pw_name ||
        !is_this_host(host, own_host)) {
        return true;
    }
    // LibreOffice takes over such a lock itself when it opens the file.
    return libreoffice_of_this_user_runs();
}
