// POSIX: the sheet goes to a temporary file beside nolt.csv and is renamed
// over it, so that a failed write leaves the earlier sheet (perhaps with a
// user's notes saved into it) as it was, and two runs at once leave one
// whole sheet, whichever renames last.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sheet.hpp"

namespace {

// The file that path names once symbolic links are followed, which may not
// exist yet: the link stays a link and its target gets the sheet. *status
// is that file's, or all zero when there is none. A link that cannot be
// read or followed (a loop) counts as a missing file at path itself.
std::string link_target(const char* path, struct stat* status) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(target.c_str(), status) != 0) {
            *status = {};
            return target;
        }
        if (!S_ISLNK(status->st_mode)) {
            return target;
        }
        std::string link(static_cast<std::size_t>(status->st_size > 0 ? status->st_size : 0) + 256, '\0');
        ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            break;
        }
        link.resize(static_cast<std::size_t>(length));
        std::size_t slash = target.rfind('/');
        if (link[0] != '/' && slash != std::string::npos) {
            link.insert(0, target, 0, slash + 1);
        }
        target = link;
    }
    if (stat(path, status) != 0) {
        *status = {};
    }
    return path;
}

// Devices and FIFOs are written where they are. Non-blocking, so that a
// FIFO with no reader fails at once (ENXIO) instead of waiting for one.
int write_in_place(const std::string& path, const char* bytes, std::size_t length) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        report_open_error();
        return 1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        (void)close(fd);
    }
    return put_sheet_in_place(file, bytes, length);
}

int replace_file(const std::string& target, const struct stat* existing, const char* bytes,
                 std::size_t length) {
    std::size_t slash = target.rfind('/');
    std::string temporary = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    temporary += '.';
    temporary += slash == std::string::npos ? target : target.substr(slash + 1);
    temporary += ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        // A folder that only lets the file itself be written.
        if ((errno == EACCES || errno == EPERM) && existing != nullptr) {
            return write_in_place(target, bytes, length);
        }
        report_open_error();
        return 1;
    }
    // mkstemp makes the file private; the sheet keeps the earlier file's
    // permissions and owner where it can, or gets a new file's.
    if (existing != nullptr) {
        (void)fchmod(fd, existing->st_mode & 07777);
        (void)!fchown(fd, existing->st_uid, existing->st_gid);
    } else {
        mode_t mask = umask(0);
        (void)umask(mask);
        (void)fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    bool written = file != nullptr ? put_sheet(file, bytes, length) : (close(fd), false);
    if (!written) {
        (void)unlink(temporary.c_str());
        report_write_error();
        return 1;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        (void)unlink(temporary.c_str());
        report_open_error();
        return 1;
    }
    return 0;
}

}  // namespace

int store_sheet(const char* path, const char* bytes, std::size_t length) {
    // Over a file size limit the write fails with EFBIG and is reported,
    // and the temporary file removed, instead of the tool being killed.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    bool ignored = sigaction(SIGXFSZ, &ignore, &before) == 0;

    struct stat existing {};
    const std::string target = link_target(path, &existing);
    int result = 0;
    if (existing.st_mode == 0) {
        result = replace_file(target, nullptr, bytes, length);
    } else if (S_ISREG(existing.st_mode)) {
        // A sheet made read-only is kept from being overwritten, as
        // writing it in place would be refused.
        if (access(target.c_str(), W_OK) != 0) {
            report_open_error();
            result = 1;
        } else {
            result = replace_file(target, &existing, bytes, length);
        }
    } else {
        result = write_in_place(target, bytes, length);
    }

    if (ignored) {
        (void)sigaction(SIGXFSZ, &before, nullptr);
    }
    return result;
}
