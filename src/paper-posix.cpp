// POSIX: the paper as libpaper finds it for the print tools, read with the
// C library alone. Files are read as they are, a few bytes of a regular
// file at most: a FIFO or a device by such a name is no paper setting.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "paper.hpp"
#include "system_calls.hpp"

namespace {

// The paper that the file at path names; false when there is none (no
// such regular file, or no name in its first bytes).
bool paper_in_file(const char* path, paper* kind) {
    const int fd = sys::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status = {};
    char text[256];
    ssize_t length = 0;
    if (sys::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        length = sys::read(fd, text, sizeof text);
    }
    (void)sys::close(fd);
    return length > 0 && paper_named(text, static_cast<std::size_t>(length), kind);
}

// The user's papersize file, as libpaper 2 reads it: XDG_CONFIG_HOME's,
// or ~/.config's; into path of PATH_MAX bytes, "" when there is none.
void user_papersize_file(char* path) {
    static constexpr char under_home[] = "/.config/papersize";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const char* folder = config != nullptr && config[0] == '/' ? config : home;
    const char* rest = folder == config ? "/papersize" : under_home;
    path[0] = '\0';
    if (folder == nullptr || folder[0] != '/' || std::strlen(folder) + std::strlen(rest) >= PATH_MAX) {
        return;
    }
    std::memcpy(path, folder, std::strlen(folder));
    std::memcpy(path + std::strlen(folder), rest, std::strlen(rest) + 1);
}

}  // namespace

paper system_paper() {
    paper kind = paper::a4;
    const char* named = std::getenv("PAPERSIZE");
    if (named != nullptr && paper_named(named, std::strlen(named), &kind)) {
        return kind;
    }
    char user_file[PATH_MAX];
    user_papersize_file(user_file);
    if (user_file[0] != '\0' && paper_in_file(user_file, &kind)) {
        return kind;
    }
    // libpaper 1 reads the file PAPERCONF names in place of the system's.
    const char* system_file = std::getenv("PAPERCONF");
    if (system_file == nullptr || system_file[0] == '\0') {
        system_file = "/etc/papersize";
    }
    if (paper_in_file(system_file, &kind) || locale_paper(&kind)) {
        return kind;
    }
    return paper::a4;
}
