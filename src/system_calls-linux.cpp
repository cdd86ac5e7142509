// Linux: the calls straight to the kernel, but where a 32-bit system or
// another layout of struct stat would have them differ from the C
// library's (the C library's own functions there).
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "descriptor_path.hpp"
#include "system_calls.hpp"

namespace {

// The kernel's signal set: one bit a signal, 64 of them.
constexpr long kernel_signal_set_bytes = 8;

// The flags of the file open on fd (chattr's), false where its file
// system keeps none.
bool file_flags(int fd, int* flags) {
    return syscall(SYS_ioctl, fd, FS_IOC_GETFLAGS, flags) == 0;
}

// The inode flags that a write in place keeps and that the file's owner
// may give a new file (chattr's s u c S d A j t m C). Not the ones the file
// system sets itself (e, the extents), nor the ones that forbid writing
// the file as `>` does (i, a), which never get this far.
constexpr int kept_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

}  // namespace

namespace sys {

int open(const char* path, int flags, mode_t mode) {
    return openat(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, mode_t mode) {
    return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

int close(int fd) {
    return static_cast<int>(syscall(SYS_close, fd));
}

ssize_t read(int fd, void* bytes, std::size_t length) {
    return syscall(SYS_read, fd, bytes, length);
}

ssize_t write(int fd, const void* bytes, std::size_t length) {
    return syscall(SYS_write, fd, bytes, length);
}

// The kernel's struct stat is the C library's on these systems.
#if defined(__x86_64__) || defined(__aarch64__)
int fstat(int fd, struct stat* status) {
    return static_cast<int>(syscall(SYS_fstat, fd, status));
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
    return static_cast<int>(syscall(SYS_newfstatat, folder, path, status, flags));
}
#else
int fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
    return ::fstatat(folder, path, status, flags);
}
#endif

int fcntl(int fd, int command, long argument) {
    return static_cast<int>(syscall(SYS_fcntl, fd, command, argument));
}

int fchmod(int fd, mode_t mode) {
    return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

// A 32-bit system passes 64-bit lengths and 32-bit ids in forms of its own.
#if defined(__LP64__)
int fchown(int fd, uid_t owner, gid_t group) {
    return static_cast<int>(syscall(SYS_fchown, fd, owner, group));
}

int ftruncate(int fd, off_t length) {
    return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

uid_t getuid() {
    return static_cast<uid_t>(syscall(SYS_getuid));
}

uid_t geteuid() {
    return static_cast<uid_t>(syscall(SYS_geteuid));
}

bool take_room(int fd, std::size_t length) {
    // fallocate itself: posix_fallocate would lengthen the earlier file,
    // and glibc's stand-in where the file system has no fallocate writes
    // into it.
    long taken = 0;
    do {
        taken = syscall(SYS_fallocate, fd, FALLOC_FL_KEEP_SIZE, 0L, static_cast<long>(length));
    } while (taken != 0 && errno == EINTR);
    return taken == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}
#else
int fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

uid_t getuid() {
    return ::getuid();
}

uid_t geteuid() {
    return ::geteuid();
}

bool take_room(int fd, std::size_t length) {
    int taken = 0;
    do {
        taken = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
    } while (taken != 0 && errno == EINTR);
    return taken == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}
#endif

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    return static_cast<int>(syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    // renameat2 with no flags: some systems (arm64) have no renameat.
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
}

int rename_no_replace(int from_folder, const char* from, int to_folder, const char* to) {
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, RENAME_NOREPLACE));
}

int exchange_names(int from_folder, const char* from, int to_folder, const char* to) {
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, RENAME_EXCHANGE));
}

int unlinkat(int folder, const char* path, int flags) {
    return static_cast<int>(syscall(SYS_unlinkat, folder, path, flags));
}

ssize_t readlinkat(int folder, const char* path, char* target, std::size_t size) {
    return syscall(SYS_readlinkat, folder, path, target, size);
}

int faccessat(int folder, const char* path, int mode) {
    return static_cast<int>(syscall(SYS_faccessat, folder, path, mode));
}

void hold_signals(sigset_t* before) {
    // The kernel fills in its part of before, all that restore_signals
    // hands it back.
    const std::uint64_t all = ~std::uint64_t{0};
    (void)syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, before, kernel_signal_set_bytes);
}

void restore_signals(const sigset_t& before) {
    (void)syscall(SYS_rt_sigprocmask, SIG_SETMASK, &before, nullptr, kernel_signal_set_bytes);
}

void random_bytes(unsigned char* bytes, std::size_t length) {
    // A few bytes never come short from getrandom.
    (void)syscall(SYS_getrandom, bytes, length, 0);
}

bool within_file_size_limit(std::size_t length) {
    struct {
        std::uint64_t current;
        std::uint64_t maximum;
    } limit = {};
    return syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, nullptr, &limit) != 0 ||
           limit.current == ~std::uint64_t{0} || length <= limit.current;
}

ssize_t list_attributes(int fd, char* names, std::size_t size) {
    return syscall(SYS_flistxattr, fd, names, size);
}

ssize_t get_attribute(int fd, const char* name, void* value, std::size_t size) {
    return syscall(SYS_fgetxattr, fd, name, value, size);
}

void set_attribute(int fd, const char* name, const void* value, std::size_t size) {
    (void)syscall(SYS_fsetxattr, fd, name, value, size, 0);
}

void remove_attribute(int fd, const char* name) {
    (void)syscall(SYS_fremovexattr, fd, name);
}

bool keep_file_flags(int from, const struct stat& /*earlier*/, int to, const struct stat& /*made*/) {
    int earlier = 0;
    int own = 0;
    if (!file_flags(from, &earlier)) {
        return true;  // a file system without them
    }
    if (!file_flags(to, &own)) {
        return (earlier & kept_flags) == 0;
    }
    int wanted = (own & ~kept_flags) | (earlier & kept_flags);
    return wanted == own || syscall(SYS_ioctl, to, FS_IOC_SETFLAGS, &wanted) == 0;
}

bool names_are_fixed(int folder) {
    // Its flags, through a descriptor that may ask for them (a held folder
    // is opened only to work in); statx where none can be had.
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool asked = fd >= 0 && file_flags(fd, &flags);
    if (fd >= 0) {
        (void)close(fd);
    }
    if (asked) {
        return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    }
    struct statx about = {};
    return syscall(SYS_statx, folder, "", AT_EMPTY_PATH, 0, &about) == 0 &&
           (about.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

int open_unnamed(int folder, mode_t mode) {
    const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Where the file system has none, EISDIR or EINVAL.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) {
        errno = EOPNOTSUPP;
    }
    return fd;
}

bool link_unnamed(int fd, int folder, const char* name) {
    char link[descriptor_path_size];
    descriptor_path(fd, link);
    return linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool name_of_descriptor(int fd, char* name, std::size_t size) {
    char link[descriptor_path_size];
    descriptor_path(fd, link);
    const ssize_t length = readlinkat(AT_FDCWD, link, name, size);
    if (length <= 0 || static_cast<std::size_t>(length) >= size || name[0] != '/') {
        return false;
    }
    name[length] = '\0';
    return true;
}

int open_inherited_folder(const char* folder, char* name) {
    // Not close-on-exec, so that the name stays good in the children.
    const int fd = open(folder, O_PATH | O_DIRECTORY);
    name[0] = '\0';
    if (fd >= 0) {
        descriptor_path(fd, name);
    }
    return fd;
}

bool host_name(char* name, std::size_t size) {
    struct utsname system = {};
    if (syscall(SYS_uname, &system) != 0) {
        return false;
    }
    std::size_t length = 0;
    while (length < sizeof system.nodename && system.nodename[length] != '\0') {
        ++length;
    }
    if (length >= size) {
        return false;
    }
    std::memcpy(name, system.nodename, length);
    name[length] = '\0';
    return true;
}

}  // namespace sys
