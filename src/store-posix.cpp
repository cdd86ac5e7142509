// POSIX: the sheet goes to a temporary file beside the file that nolt.csv
// names and is renamed over it, so that a failed write leaves the earlier
// sheet (perhaps with a user's notes saved into it) as it was, and two runs
// at once leave one whole sheet, whichever renames last.
//
// The kernel is the only judge of where the sheet may go: an existing
// nolt.csv is opened as `echo x > nolt.csv` opens it (links followed with
// the kernel's own rules for shared folders), and the file to replace is
// then learnt from the descriptor, never by reading links by hand.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#else
// macOS's calls, as its <sys/xattr.h> declares them (some cross SDKs
// leave the header out; libSystem has them).
extern "C" {
ssize_t flistxattr(int fd, char* names, size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size, uint32_t position, int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size, uint32_t position, int options);
int fremovexattr(int fd, const char* name, int options);
}
#endif
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store.hpp"

namespace {

// The signals that end a run from a terminal or a supervisor; held back
// while a temporary file exists, so that no run leaves one behind.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Writes the bytes where fd already is: devices, FIFOs, a bind-mounted
// sheet and every file that cannot be replaced. fd is closed.
int write_in_place(int fd, const struct stat& status, const char* bytes, std::size_t length) {
    // Opened without blocking, so that a FIFO with no reader fails at once
    // (ENXIO); the write itself may wait for the reader.
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) {
        (void)close(fd);
        report_write_error();
        return 1;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        (void)close(fd);
    }
    return put_sheet_in_place(file, bytes, length);
}

// The name by which the kernel reached the file open on fd, checked to
// name that file still; "" when it cannot be told.
std::string name_of(int fd, const struct stat& status, const char* path) {
    std::string name;
#if defined(__linux__)
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer && buffer[0] == '/') {
        name.assign(buffer, static_cast<std::size_t>(length));
    }
#elif defined(__APPLE__)
    char buffer[PATH_MAX];
    if (fcntl(fd, F_GETPATH, buffer) != -1) {
        name = buffer;
    }
#else
    // Without a way to ask, only a name that is no link is known for sure.
    struct stat link = {};
    if (lstat(path, &link) == 0 && !S_ISLNK(link.st_mode)) {
        name = path;
    }
#endif
    (void)path;
    struct stat named = {};
    if (name.empty() || lstat(name.c_str(), &named) != 0 || named.st_dev != status.st_dev ||
        named.st_ino != status.st_ino) {
        return "";
    }
    return name;
}

// A new file beside target, made as open(O_CREAT, mode) makes any file
// there (umask, a folder's default ACL); its descriptor and name, or -1.
int make_temporary(const std::string& target, mode_t mode, std::string* name) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The stack's place differs from run to run (address space layout
    // randomisation); O_EXCL settles the rare name that is taken.
    unsigned long long seed = reinterpret_cast<std::uintptr_t>(&slash);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string suffix;
        for (int i = 0; i < 6; ++i) {
            suffix += letters[(seed >> (10 + 5 * i)) % (sizeof letters - 1)];
        }
        *name = folder;
        *name += '.';
        *name += base;
        *name += '.';
        *name += suffix;
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

#if defined(__linux__) || defined(__APPLE__)
// The calls, which macOS spells with options (0: follow no link, none).
#if defined(__APPLE__)
ssize_t list_attributes(int fd, char* names, std::size_t size) {
    return flistxattr(fd, names, size, 0);
}
ssize_t get_attribute(int fd, const char* name, void* value, std::size_t size) {
    return fgetxattr(fd, name, value, size, 0, 0);
}
void set_attribute(int fd, const char* name, const void* value, std::size_t size) {
    (void)fsetxattr(fd, name, value, size, 0, 0);
}
void remove_attribute(int fd, const char* name) {
    (void)fremovexattr(fd, name, 0);
}
#else
ssize_t list_attributes(int fd, char* names, std::size_t size) {
    return flistxattr(fd, names, size);
}
ssize_t get_attribute(int fd, const char* name, void* value, std::size_t size) {
    return fgetxattr(fd, name, value, size);
}
void set_attribute(int fd, const char* name, const void* value, std::size_t size) {
    (void)fsetxattr(fd, name, value, size, 0);
}
void remove_attribute(int fd, const char* name) {
    (void)fremovexattr(fd, name);
}
#endif

// The names of fd's extended attributes, each ended by a NUL.
std::string attribute_names(int fd) {
    ssize_t size = list_attributes(fd, nullptr, 0);
    if (size <= 0) {
        return "";
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    size = list_attributes(fd, names.data(), names.size());
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return names;
}

// The extended attributes of from on to, in place of its own; on Linux
// the ACL is one of them. Those this user may not set are left out.
void copy_attributes(int from, int to) {
    const std::string own = attribute_names(to);
    for (std::size_t at = 0; at < own.size(); at = own.find('\0', at) + 1) {
        remove_attribute(to, own.c_str() + at);
    }
    const std::string names = attribute_names(from);
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t size = get_attribute(from, name, nullptr, 0);
        if (size < 0) {
            continue;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        size = get_attribute(from, name, value.data(), value.size());
        if (size >= 0) {
            set_attribute(to, name, value.data(), static_cast<std::size_t>(size));
        }
    }
}
#else
void copy_attributes(int /*from*/, int /*to*/) {}
#endif

// What a write in place would keep: owner and group (the group alone when
// the owner cannot be given), ACL and extended attributes, permission bits.
void keep_attributes(int from, const struct stat& status, int to) {
    if (fchown(to, status.st_uid, status.st_gid) != 0) {
        (void)!fchown(to, static_cast<uid_t>(-1), status.st_gid);
    }
    copy_attributes(from, to);
    // Last: a change of owner clears the set-id bits.
    (void)fchmod(to, status.st_mode & 07777);
}

// Writes the temporary file and renames it to target; fd, the file it
// replaces (-1 for none), stays open for a write in place when the rename
// cannot be done. Returns 0 or 1 with the error reported, or -1 for a
// rename that has to give way to a write in place.
int replace_with_temporary(const std::string& target, int fd, const struct stat* status, const char* bytes,
                           std::size_t length) {
    const sigset_t ending = ending_signals();
    sigset_t before;
    (void)sigprocmask(SIG_BLOCK, &ending, &before);
    std::string temporary;
    int temporary_fd = make_temporary(target, status != nullptr ? 0600 : 0666, &temporary);
    int result = 0;
    if (temporary_fd < 0) {
        // A folder that only lets the file itself be written.
        result = status != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS) ? -1 : 1;
        if (result == 1) {
            report_open_error();
        }
    } else {
        if (status != nullptr) {
            keep_attributes(fd, *status, temporary_fd);
        }
        std::FILE* file = fdopen(temporary_fd, "wb");
        bool written = file != nullptr ? put_sheet(file, bytes, length) : (close(temporary_fd), false);
        if (!written) {
            report_write_error();
            result = 1;
        } else if (rename(temporary.c_str(), target.c_str()) != 0) {
            // A bind-mounted sheet (EBUSY), another file system (EXDEV), a
            // sticky folder that lets this user write the file but not
            // replace it (EPERM).
            const bool in_place =
                status != nullptr && (errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES);
            result = in_place ? -1 : 1;
            if (!in_place) {
                report_open_error();
            }
        }
        if (result != 0) {
            (void)unlink(temporary.c_str());
        }
    }
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

int store_over_existing(const char* path, const char* bytes, std::size_t length) {
    // As the shell opens it for `>`, less the truncation: the kernel applies
    // its rules for links, FIFOs and files in shared folders, and a dangling
    // link of the user's own gets its file.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat status = {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        if (fd >= 0) {
            (void)close(fd);
        }
        report_open_error();
        return 1;
    }
    // Devices and FIFOs are written where they are; so is a file with other
    // hard links, which would otherwise be split from them.
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
        return write_in_place(fd, status, bytes, length);
    }
    const std::string target = name_of(fd, status, path);
    int result = target.empty() ? -1 : replace_with_temporary(target, fd, &status, bytes, length);
    if (result == -1) {
        return write_in_place(fd, status, bytes, length);
    }
    (void)close(fd);
    return result;
}

}  // namespace

int store_sheet(const char* path, const char* bytes, std::size_t length) {
    // Over a file size limit the write fails with EFBIG and is reported,
    // and the temporary file removed, instead of the tool being killed.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    bool ignored = sigaction(SIGXFSZ, &ignore, &before) == 0;

    struct stat link = {};
    int result = 0;
    if (lstat(path, &link) != 0 && errno == ENOENT) {
        // Nothing there yet: the new sheet appears whole.
        result = replace_with_temporary(path, -1, nullptr, bytes, length);
    } else {
        result = store_over_existing(path, bytes, length);
    }

    if (ignored) {
        (void)sigaction(SIGXFSZ, &before, nullptr);
    }
    return result;
}

std::string sheet_file_name(const char* path) {
    struct stat link = {};
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    int fd = -1;
#if defined(__linux__)
    fd = open(path, O_PATH | O_CLOEXEC);
#elif defined(__APPLE__)
    fd = open(path, O_EVTONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    struct stat status = {};
    std::string name;
    if (fd >= 0 && fstat(fd, &status) == 0) {
        name = name_of(fd, status, path);
    }
    if (fd >= 0) {
        (void)close(fd);
    }
    return name.empty() ? path : name;
}
