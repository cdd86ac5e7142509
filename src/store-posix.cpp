// POSIX: the new sheet is written into a file of its own in the folder that
// holds the earlier one and renamed over it, so that a failed write leaves
// the earlier sheet (perhaps with a user's notes saved into it) as it was,
// and two runs at once leave one whole sheet, whichever renames last.
//
// The kernel is the only judge of where the sheet may go: an existing
// nolt.csv is opened once as `echo x > nolt.csv` opens it (links followed
// with the kernel's own rules for shared folders). From then on no name is
// walked again: the folder is held by a descriptor, checked to hold the
// very file that was opened, and everything else is done relative to it.
// Where no such folder can be had, or the new file could not keep the
// earlier one's owner, the sheet is written in place, as `>` writes it.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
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
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptor_path.hpp"
#include "store.hpp"

namespace {

// A folder opened only to work in it: no right to read it is needed.
#if defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folder_flags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies text into a buffer of size bytes; false when it does not fit.
bool copy_name(char* buffer, std::size_t size, const char* text, std::size_t length) {
    if (length >= size) {
        return false;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
}

// Every signal that can be caught or that ends the run, held back while a
// temporary name exists, so that no run leaves one behind: whatever comes
// meanwhile is delivered once the sheet has its name. SIGKILL and SIGSTOP
// cannot be held, and a fault of the tool's own still ends it at once.
void hold_signals(sigset_t* before) {
    sigset_t all;
    sigfillset(&all);
    (void)sigprocmask(SIG_BLOCK, &all, before);
}

// Writes all the bytes to fd at its offset; false when the system refused
// a part.
bool write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the bytes where fd already is: devices, FIFOs, a bind-mounted
// sheet and every file that cannot be replaced. The bytes go in first and
// the file is cut to their length after, so that a write that fails at
// once (a size limit, a full disk) leaves the earlier sheet as it was.
// fd is closed.
store_status write_in_place(int fd, const struct stat& status, const char* bytes, std::size_t length) {
    // Opened without blocking, so that a FIFO with no reader fails at once
    // (ENXIO); the write itself may wait for the reader.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    bool written = write_all(fd, bytes, length);
    if (written && S_ISREG(status.st_mode)) {
        written = ftruncate(fd, static_cast<off_t>(length)) == 0;
    }
    const bool closed = close(fd) == 0;
    return written && closed ? store_status::stored : store_status::write_error;
}

// Six letters from the system's randomness, so that nobody can tell the
// names a run will try.
void random_letters(char* letters) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
#if defined(__linux__)
    // Six bytes never come short from getrandom; on a failure (a kernel
    // without it) O_EXCL still settles every name that is taken.
    (void)!getrandom(random, sizeof random, 0);
#else
    arc4random_buf(random, sizeof random);
#endif
    for (std::size_t i = 0; i < sizeof random; ++i) {
        letters[i] = alphabet[random[i] % (sizeof alphabet - 1)];
    }
}

// A temporary name for base: ".BASE.XXXXXX", base cut where it would make
// the name too long for a folder.
void temporary_name(const char* base, char* name) {
    std::size_t base_length = std::strlen(base);
    if (base_length > 240) {
        base_length = 240;
    }
    name[0] = '.';
    std::memcpy(name + 1, base, base_length);
    name[1 + base_length] = '.';
    random_letters(name + 2 + base_length);
    name[8 + base_length] = '\0';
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

// The names of fd's extended attributes, each ended by a NUL, in a block
// to free of *size bytes; null when there are none (or no room for them).
char* attribute_names(int fd, std::size_t* size) {
    *size = 0;
    ssize_t asked = list_attributes(fd, nullptr, 0);
    if (asked <= 0) {
        return nullptr;
    }
    auto* names = static_cast<char*>(std::malloc(static_cast<std::size_t>(asked)));
    if (names == nullptr) {
        return nullptr;
    }
    asked = list_attributes(fd, names, static_cast<std::size_t>(asked));
    *size = asked > 0 ? static_cast<std::size_t>(asked) : 0;
    return names;
}

// The offset of the name after the one at at in names of size bytes.
std::size_t next_name(const char* names, std::size_t size, std::size_t at) {
    const void* end = std::memchr(names + at, '\0', size - at);
    return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - names) + 1;
}

// The extended attributes of from on to, in place of its own; on Linux
// the ACL is one of them. Those this user may not set are left out.
void copy_attributes(int from, int to) {
    std::size_t size = 0;
    char* own = attribute_names(to, &size);
    for (std::size_t at = 0; at < size; at = next_name(own, size, at)) {
        remove_attribute(to, own + at);
    }
    std::free(own);
    char* names = attribute_names(from, &size);
    for (std::size_t at = 0; at < size; at = next_name(names, size, at)) {
        const char* name = names + at;
        ssize_t value_size = get_attribute(from, name, nullptr, 0);
        if (value_size < 0) {
            continue;
        }
        // At least a byte, so that an empty value has a place too.
        void* value = std::malloc(static_cast<std::size_t>(value_size) + 1);
        if (value == nullptr) {
            continue;
        }
        value_size = get_attribute(from, name, value, static_cast<std::size_t>(value_size));
        if (value_size >= 0) {
            set_attribute(to, name, value, static_cast<std::size_t>(value_size));
        }
        std::free(value);
    }
    std::free(names);
}
#else
void copy_attributes(int /*from*/, int /*to*/) {}
#endif

// Gives to what a write in place would keep of the earlier file: owner and
// group, ACL and extended attributes, permission bits. False when the owner
// or the group cannot be given (a run by another user than the owner,
// without the right to give files away): the file is then not to replace
// the earlier one, which would change hands.
bool keep_attributes(int from, const struct stat& status, int to) {
    struct stat made = {};
    if (fstat(to, &made) != 0) {
        return false;
    }
    if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
        fchown(to, status.st_uid, status.st_gid) != 0) {
        return false;
    }
    copy_attributes(from, to);
    // Last: a change of owner clears the set-id bits.
    (void)fchmod(to, status.st_mode & 07777);
    return true;
}

// How a new file came to be in the folder.
enum class made_as : unsigned char {
    none,     // not made: errno says why
    unnamed,  // a file with no name yet (Linux's O_TMPFILE)
    named,    // under a temporary name
};

// A new file in folder, made as open(O_CREAT, mode) makes any file there
// (umask, the folder's default ACL): unnamed where the file system can,
// else under a fresh temporary name for base, put in name.
int make_new_file(int folder, const char* base, mode_t mode, bool may_be_unnamed, char* name, made_as* how) {
#if defined(O_TMPFILE)
    if (may_be_unnamed) {
        const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            *how = made_as::unnamed;
            return fd;
        }
        // Other errors (no right to make files there) are what a named
        // file would meet too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *how = made_as::none;
            return -1;
        }
    }
#else
    (void)may_be_unnamed;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_name(base, name);
        const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            *how = made_as::named;
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    *how = made_as::none;
    return -1;
}

#if defined(O_TMPFILE)
// Gives the unnamed file fd a temporary name in folder; false (errno set)
// when it cannot have one.
bool name_unnamed(int fd, int folder, const char* base, char* name) {
    char link[descriptor_path_size];
    descriptor_path(fd, link);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_name(base, name);
        if (linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return false;
}
#endif

// What replacing came to.
enum class replaced : unsigned char {
    done,
    open_error,      // no new file could be made or named, or it could not take the name
    write_error,     // the bytes did not all reach the new file
    write_in_place,  // the earlier file is to be written where it is
    named_instead,   // the unnamed way is not to be had here: try a name
};

// Writes the sheet into a new file in the target's folder and renames it
// over folder_name there. Signals are held back while the new file has a
// temporary name.
replaced replace_through_new_file(const store_target& target, bool may_be_unnamed, const char* bytes,
                                  std::size_t length) {
    const bool earlier = target.file >= 0;
    sigset_t before;
    hold_signals(&before);
    char name[256] = {};
    made_as how = made_as::none;
    const int fd =
        make_new_file(target.folder, target.folder_name, earlier ? 0600 : 0666, may_be_unnamed, name, &how);
    replaced result = replaced::done;
    if (fd < 0) {
        // A folder that only lets the file itself be written.
        const bool in_place = earlier && (errno == EACCES || errno == EPERM || errno == EROFS);
        result = in_place ? replaced::write_in_place : replaced::open_error;
    } else if (earlier && !keep_attributes(target.file, target.status, fd)) {
        result = replaced::write_in_place;
    } else if (!write_all(fd, bytes, length)) {
        result = replaced::write_error;
    }
#if defined(O_TMPFILE)
    if (result == replaced::done && how == made_as::unnamed) {
        if (name_unnamed(fd, target.folder, target.folder_name, name)) {
            how = made_as::named;
        } else {
            // No /proc to name it through: the bytes go to a named file
            // instead.
            result = errno == ENOENT ? replaced::named_instead : replaced::open_error;
        }
    }
#endif
    if (fd >= 0 && close(fd) != 0 && result == replaced::done) {
        result = replaced::write_error;
    }
    if (result == replaced::done && renameat(target.folder, name, target.folder, target.folder_name) != 0) {
        // A bind-mounted sheet (EBUSY), another file system (EXDEV), a
        // sticky folder that lets this user write the file but not
        // replace it (EPERM).
        const bool in_place =
            earlier && (errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES);
        result = in_place ? replaced::write_in_place : replaced::open_error;
    }
    if (result != replaced::done && how == made_as::named) {
        (void)unlinkat(target.folder, name, 0);
    }
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

// The name by which the kernel reached the file open on fd, in full; ""
// when it cannot be told.
bool name_of_descriptor(int fd, char* name, std::size_t size) {
#if defined(__linux__)
    char link[descriptor_path_size];
    descriptor_path(fd, link);
    const ssize_t length = readlink(link, name, size);
    if (length <= 0 || static_cast<std::size_t>(length) >= size || name[0] != '/') {
        return false;
    }
    name[length] = '\0';
    return true;
#elif defined(__APPLE__)
    char buffer[PATH_MAX];
    return fcntl(fd, F_GETPATH, buffer) != -1 && copy_name(name, size, buffer, std::strlen(buffer));
#else
    (void)fd;
    (void)name;
    (void)size;
    return false;
#endif
}

// Splits full into its folder ("." for none) and its last name; false
// when either is empty or too long.
bool split_name(const char* full, char* folder, std::size_t folder_size, char* base, std::size_t base_size) {
    const char* slash = std::strrchr(full, '/');
    const char* last = slash == nullptr ? full : slash + 1;
    const bool folder_fits = slash == nullptr
                                 ? copy_name(folder, folder_size, ".", 1)
                                 : copy_name(folder, folder_size, full,
                                             slash == full ? 1 : static_cast<std::size_t>(slash - full));
    return folder_fits && last[0] != '\0' && copy_name(base, base_size, last, std::strlen(last));
}

// Holds in target the folder that the file named full lies in, when that
// folder, opened afresh, still holds the open file under that name.
void hold_checked_folder(const char* full, store_target* target) {
    char folder[4096];
    if (!split_name(full, folder, sizeof folder, target->folder_name, sizeof target->folder_name)) {
        return;
    }
    const int fd = open(folder, folder_flags);
    struct stat named = {};
    if (fd >= 0 && fstatat(fd, target->folder_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(named, target->status)) {
        target->folder = fd;
    } else if (fd >= 0) {
        (void)close(fd);
    }
}

}  // namespace

store_status find_target(const char* path, store_target* target) {
    target->folder_name[0] = '\0';
    target->shown[0] = '\0';
    (void)copy_name(target->shown, sizeof target->shown, path, std::strlen(path));
    const bool plain_name = std::strchr(path, '/') == nullptr;
    // As the shell opens it for `>`, less the truncation: the kernel applies
    // its rules for links, FIFOs and files in shared folders, and a dangling
    // link of the user's own gets its file.
    target->file = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat link = {};
    if (target->file < 0 && errno == ENOENT && lstat(path, &link) != 0 && errno == ENOENT) {
        // Nothing there yet: the new sheet appears whole, in the folder
        // that the name lies in.
        char folder[4096];
        if (plain_name) {
            target->folder = AT_FDCWD;
        } else if (split_name(path, folder, sizeof folder, target->folder_name, sizeof target->folder_name)) {
            target->folder = open(folder, folder_flags);
        }
        if (target->folder == -1 || (plain_name && !copy_name(target->folder_name, sizeof target->folder_name,
                                                              path, std::strlen(path)))) {
            return store_status::open_error;
        }
        return store_status::stored;
    }
    if (target->file < 0) {
        target->file = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (target->file < 0 || fstat(target->file, &target->status) != 0) {
        return store_status::open_error;
    }
    // Devices and FIFOs are written where they are; so is a file with other
    // hard links, which would otherwise be split from them. No folder.
    if (!S_ISREG(target->status.st_mode) || target->status.st_nlink > 1) {
        return store_status::stored;
    }
    // A name that is no link lies in the current folder, the one the
    // process holds; checked, as the name may have been swapped since.
    struct stat named = {};
    if (plain_name && fstatat(AT_FDCWD, path, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(named, target->status)) {
        target->folder = AT_FDCWD;
        // A name too long for a folder's entry is written in place.
        if (!copy_name(target->folder_name, sizeof target->folder_name, path, std::strlen(path))) {
            target->folder = -1;
        }
        return store_status::stored;
    }
    char full[4096];
    if (name_of_descriptor(target->file, full, sizeof full)) {
        (void)copy_name(target->shown, sizeof target->shown, full, std::strlen(full));
        hold_checked_folder(full, target);
    } else if (!plain_name && lstat(path, &link) == 0 && !S_ISLNK(link.st_mode)) {
        // Without a way to ask, a name that is no link is its own.
        hold_checked_folder(path, target);
    }
    return store_status::stored;
}

store_status store_file(store_target* target, const char* bytes, std::size_t length) {
    // Over a file size limit the write fails with EFBIG and is reported,
    // and the new file dropped, instead of the tool being killed.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    const bool ignored = sigaction(SIGXFSZ, &ignore, &before) == 0;

    replaced result = replaced::write_in_place;
    if (target->folder != -1) {
        result = replace_through_new_file(*target, true, bytes, length);
        if (result == replaced::named_instead) {
            result = replace_through_new_file(*target, false, bytes, length);
        }
    }
    store_status status = result == replaced::done          ? store_status::stored
                          : result == replaced::write_error ? store_status::write_error
                                                            : store_status::open_error;
    if (result == replaced::write_in_place && target->file >= 0) {
        status = write_in_place(target->file, target->status, bytes, length);
        target->file = -1;
    }
    if (target->file >= 0) {
        (void)close(target->file);
        target->file = -1;
    }
    if (target->folder >= 0) {
        (void)close(target->folder);
    }
    target->folder = -1;

    if (ignored) {
        (void)sigaction(SIGXFSZ, &before, nullptr);
    }
    return status;
}
