// macOS and the BSDs: the spellings of these systems (extended attributes
// with options on macOS, file flags in st_flags, the name of an open file
// from fcntl on macOS), and nothing where they have none.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#elif defined(__APPLE__)
// macOS's calls, as its <sys/xattr.h> declares them (some cross SDKs
// leave the header out; libSystem has them).
extern "C" {
ssize_t flistxattr(int fd, char* names, size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size, uint32_t position, int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size, uint32_t position, int options);
int fremovexattr(int fd, const char* name, int options);
}
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system_calls.hpp"

namespace sys {

int rename_no_replace(int /*from_folder*/, const char* /*from*/, int /*to_folder*/, const char* /*to*/) {
    errno = EINVAL;
    return -1;
}

int exchange_names(int /*from_folder*/, const char* /*from*/, int /*to_folder*/, const char* /*to*/) {
    errno = EINVAL;
    return -1;
}

void random_bytes(unsigned char* bytes, std::size_t length) {
    arc4random_buf(bytes, length);
}

bool take_room(int fd, std::size_t length) {
#if defined(__FreeBSD__)
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(length));
    return error == 0 || error == EOPNOTSUPP || error == EINVAL;
#else
    (void)fd;
    (void)length;
    return true;
#endif
}

#if defined(__APPLE__)
// The calls, which macOS spells with options (0: follow no link, none).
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
// The BSDs keep extended attributes in name spaces of their own
// (extattr_*), which a write in place would keep too; not carried here.
ssize_t list_attributes(int /*fd*/, char* /*names*/, std::size_t /*size*/) {
    return 0;
}
ssize_t get_attribute(int /*fd*/, const char* /*name*/, void* /*value*/, std::size_t /*size*/) {
    errno = ENOTSUP;
    return -1;
}
void set_attribute(int /*fd*/, const char* /*name*/, const void* /*value*/, std::size_t /*size*/) {}
void remove_attribute(int /*fd*/, const char* /*name*/) {}
#endif

// The file flags that a write in place keeps and that the owner may give.
#if defined(UF_NODUMP) && defined(UF_HIDDEN)
bool keep_file_flags(int /*from*/, const struct stat& earlier, int to, const struct stat& made) {
    constexpr unsigned kept_flags = UF_NODUMP | UF_HIDDEN;
    const unsigned wanted = (made.st_flags & ~kept_flags) | (earlier.st_flags & kept_flags);
    return wanted == made.st_flags || fchflags(to, wanted) == 0;
}
#else
bool keep_file_flags(int /*from*/, const struct stat& /*earlier*/, int /*to*/, const struct stat& /*made*/) {
    return true;
}
#endif

bool names_are_fixed(int folder) {
#if defined(UF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_APPEND) && defined(SF_IMMUTABLE)
    struct stat about = {};
    return ::fstatat(folder, ".", &about, 0) == 0 &&
           (about.st_flags & (UF_APPEND | UF_IMMUTABLE | SF_APPEND | SF_IMMUTABLE)) != 0;
#else
    (void)folder;
    return false;
#endif
}

int open_unnamed(int /*folder*/, mode_t /*mode*/) {
    errno = EOPNOTSUPP;
    return -1;
}

bool link_unnamed(int /*fd*/, int /*folder*/, const char* /*name*/) {
    errno = ENOENT;
    return false;
}

bool name_of_descriptor(int fd, char* name, std::size_t size) {
#if defined(__APPLE__)
    char buffer[PATH_MAX];
    if (::fcntl(fd, F_GETPATH, buffer) == -1 || std::strlen(buffer) >= size) {
        return false;
    }
    std::memcpy(name, buffer, std::strlen(buffer) + 1);
    return true;
#else
    (void)fd;
    if (size > 0) {
        name[0] = '\0';
    }
    return false;
#endif
}

int open_inherited_folder(const char* /*folder*/, char* name) {
    // No /proc/self/fd to name a descriptor by.
    name[0] = '\0';
    errno = ENOSYS;
    return -1;
}

}  // namespace sys
