// Linux: the C library's calls for what Linux alone has (renameat2,
// getrandom, fallocate, O_TMPFILE, statx, the inode flags' ioctl), and
// /proc/self/fd for the names of descriptors.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "descriptor_path.hpp"
#include "system_calls.hpp"

namespace {

// The flags of the file open on fd (chattr's), false where its file
// system keeps none.
bool file_flags(int fd, int* flags) {
    return ioctl(fd, FS_IOC_GETFLAGS, flags) == 0;
}

// The inode flags that a write in place keeps and that the file's owner
// may give a new file (chattr's s u c S d A j t m C). Not the ones the file
// system sets itself (e, the extents), nor the ones that forbid writing
// the file as `>` does (i, a), which never get this far.
constexpr int kept_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

}  // namespace

namespace sys {

int rename_no_replace(int from_folder, const char* from, int to_folder, const char* to) {
    return renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE);
}

int exchange_names(int from_folder, const char* from, int to_folder, const char* to) {
    return renameat2(from_folder, from, to_folder, to, RENAME_EXCHANGE);
}

void random_bytes(unsigned char* bytes, std::size_t length) {
    // A few bytes never come short from getrandom.
    (void)!getrandom(bytes, length, 0);
}

bool take_room(int fd, std::size_t length) {
    // fallocate itself: posix_fallocate would lengthen the earlier file,
    // and glibc's stand-in where the file system has no fallocate writes
    // into it.
    int taken = 0;
    do {
        taken = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
    } while (taken != 0 && errno == EINTR);
    return taken == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}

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
    return wanted == own || ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0;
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
    return statx(folder, "", AT_EMPTY_PATH, 0, &about) == 0 &&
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
    const ssize_t length = readlink(link, name, size);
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

}  // namespace sys
