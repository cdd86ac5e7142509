#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "spreadsheet_lock.hpp"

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

bool this_user_and_host(std::string* user, std::string* host) {
    const passwd* own = getpwuid(getuid());
    char name[256] = {};
    if (own == nullptr || gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    *user = own->pw_name;
    *host = name;
    return true;
}
