// POSIX: the new sheet is written into a file of its own in the folder that
// holds the earlier one and renamed over it, so that a failed write leaves
// the earlier sheet (perhaps with a user's notes saved into it) as it was,
// and two runs at once leave one whole sheet. The new file takes the name
// only from the very file that was opened: one saved or made under the
// name meanwhile keeps it, and the run writes into the file it opened, as
// `>` would have; a name left to nothing the new file takes.
//
// The kernel is the only judge of where the sheet may go: an existing
// nolt.csv is opened once as `echo x > nolt.csv` opens it (links followed
// with the kernel's own rules for shared folders). From then on no name is
// walked again: the folder is held by a descriptor, checked to hold the
// very file that was opened, and everything else is done relative to it.
// Where no such folder can be had, or the new file could not keep the
// earlier one's owner or flags, the sheet is written in place, as `>`
// writes it, once the room for it is taken.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plain_text.hpp"
#include "spreadsheet_lock.hpp"
#include "store.hpp"
#include "system_calls.hpp"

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

// True when a regular file may grow to length bytes under the file size
// limit: past it a write stops part-way.
bool within_file_size_limit(std::size_t length) {
    rlimit limit = {};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           length <= limit.rlim_cur;
}

// Writes the bytes where fd already is: devices, FIFOs, a bind-mounted
// sheet and every file that cannot be replaced. A regular file gets the
// room for them first; the bytes go in, and the file is cut to their
// length after, so that a write that fails (a size limit, a full disk)
// leaves the earlier sheet's bytes as they were. fd is closed.
store_status write_in_place(int fd, const struct stat& status, const char* bytes, std::size_t length) {
    // Opened without blocking, so that a FIFO with no reader fails at once
    // (ENXIO); the write itself may wait for the reader.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    bool written = !S_ISREG(status.st_mode) || (within_file_size_limit(length) && sys::take_room(fd, length));
    written = written && write_all(fd, bytes, length);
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
    sys::random_bytes(random, sizeof random);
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

// The names of fd's extended attributes, each ended by a NUL, in a block
// to free of *size bytes; null when there are none (or no room for them).
char* attribute_names(int fd, std::size_t* size) {
    *size = 0;
    ssize_t asked = sys::list_attributes(fd, nullptr, 0);
    if (asked <= 0) {
        return nullptr;
    }
    auto* names = static_cast<char*>(std::malloc(static_cast<std::size_t>(asked)));
    if (names == nullptr) {
        return nullptr;
    }
    asked = sys::list_attributes(fd, names, static_cast<std::size_t>(asked));
    *size = asked > 0 ? static_cast<std::size_t>(asked) : 0;
    return names;
}

// The offset of the name after the one at at in names of size bytes.
std::size_t next_name(const char* names, std::size_t size, std::size_t at) {
    while (at < size && names[at] != '\0') {
        ++at;
    }
    return at < size ? at + 1 : size;
}

// The extended attributes of from on to, in place of its own; on Linux
// the ACL is one of them. Those this user may not set are left out.
void copy_attributes(int from, int to) {
    std::size_t size = 0;
    char* own = attribute_names(to, &size);
    for (std::size_t at = 0; at < size; at = next_name(own, size, at)) {
        sys::remove_attribute(to, own + at);
    }
    std::free(own);
    char* names = attribute_names(from, &size);
    for (std::size_t at = 0; at < size; at = next_name(names, size, at)) {
        const char* name = names + at;
        ssize_t value_size = sys::get_attribute(from, name, nullptr, 0);
        if (value_size < 0) {
            continue;
        }
        // At least a byte, so that an empty value has a place too.
        void* value = std::malloc(static_cast<std::size_t>(value_size) + 1);
        if (value == nullptr) {
            continue;
        }
        value_size = sys::get_attribute(from, name, value, static_cast<std::size_t>(value_size));
        if (value_size >= 0) {
            sys::set_attribute(to, name, value, static_cast<std::size_t>(value_size));
        }
        std::free(value);
    }
    std::free(names);
}

// Gives to what a write in place would keep of the earlier file: owner and
// group, file flags, ACL and extended attributes, permission bits. False
// when the owner, the group or the flags cannot be given (a run by another
// user than the owner, without the right to give files away): the file is
// then not to replace the earlier one, which would change hands.
bool keep_attributes(int from, const struct stat& status, int to) {
    struct stat made = {};
    if (fstat(to, &made) != 0) {
        return false;
    }
    if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
        fchown(to, status.st_uid, status.st_gid) != 0) {
        return false;
    }
    if (!sys::keep_file_flags(from, status, to, made)) {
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
    if (may_be_unnamed) {
        const int fd = sys::open_unnamed(folder, mode);
        if (fd >= 0) {
            *how = made_as::unnamed;
            return fd;
        }
        // Other errors (no right to make files there) are what a named
        // file would meet too.
        if (errno != EOPNOTSUPP) {
            *how = made_as::none;
            return -1;
        }
    }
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

// Gives the unnamed file fd a temporary name in folder; false (errno set)
// when it cannot have one.
bool name_unnamed(int fd, int folder, const char* base, char* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_name(base, name);
        if (sys::link_unnamed(fd, folder, name)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return false;
}

// What replacing came to.
enum class replaced : unsigned char {
    done,
    open_error,      // no new file could be made or named, or it could not take the name
    write_error,     // the bytes did not all reach the new file
    write_in_place,  // the earlier file is to be written where it is
    named_instead,   // the unnamed way is not to be had here: try a name
    name_changed,    // what has the name changed hands meanwhile: to be looked at again
};

// Renames from over to in folder while to names nothing, as a new file
// takes a name that the shell's `>` would have made; EEXIST when a file
// has come to have it.
int rename_over_nothing(int folder, const char* from, const char* to) {
    if (sys::rename_no_replace(folder, from, folder, to) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    // Without it: a second name, which is refused where one is, then the
    // first goes; a file system without hard links renames as ever.
    if (linkat(folder, from, folder, to, 0) == 0) {
        (void)unlinkat(folder, from, 0);
        return 0;
    }
    return errno == EEXIST ? -1 : renameat(folder, from, folder, to);
}

// Puts the new file, name in the target's folder, where the earlier file
// is: the two exchange names and the earlier file goes, unless what had
// the name by then was something else (a file made since, a link), which
// gets its name back while the earlier file is written in place, as `>`
// writes the file it opened. Where names cannot be exchanged, renamed over.
replaced take_earlier_name(const store_target& target, const char* name) {
    int moved = sys::exchange_names(target.folder, name, target.folder, target.folder_name);
    if (moved != 0 && errno == EINVAL) {
        moved = renameat(target.folder, name, target.folder, target.folder_name);
        if (moved == 0) {
            return replaced::done;
        }
    }
    // The earlier file went meanwhile and nothing has the name: the new
    // file carries the earlier one's owner and attributes, which are not
    // for a name of nothing. Looked at again, the name is made as `>`
    // makes it.
    if (moved != 0 && errno == ENOENT) {
        return replaced::name_changed;
    }
    if (moved != 0) {
        // A bind-mounted sheet (EBUSY), another file system (EXDEV), a
        // sticky folder that lets this user write the file but not
        // replace it (EPERM).
        const bool in_place = errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES;
        return in_place ? replaced::write_in_place : replaced::open_error;
    }
    struct stat moved_out = {};
    if (fstatat(target.folder, name, &moved_out, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(moved_out, target.status)) {
        (void)unlinkat(target.folder, name, 0);
        return replaced::done;
    }
    // Whoever swapped in what came out may have taken the new file away
    // meanwhile: then what came out gets its name back where that is free,
    // and keeps the temporary name else (the caller removes only the new
    // file's).
    if (sys::exchange_names(target.folder, name, target.folder, target.folder_name) != 0 && errno == ENOENT) {
        (void)rename_over_nothing(target.folder, name, target.folder_name);
    }
    return replaced::write_in_place;
}

// Writes the sheet into a new file in the target's folder and renames it
// over folder_name there. Signals are held back while the new file has a
// temporary name.
replaced replace_through_new_file(const store_target& target, bool may_be_unnamed, const char* bytes,
                                  std::size_t length) {
    const bool earlier = target.file >= 0;
    // Every signal that can be caught or that ends the run, held back while
    // a temporary name exists, so that no run leaves one behind: whatever
    // comes meanwhile is delivered once the sheet has its name. SIGKILL and
    // SIGSTOP cannot be held, and a fault of the tool's own still ends it
    // at once.
    sigset_t all;
    sigset_t before;
    (void)sigfillset(&all);
    (void)sigprocmask(SIG_BLOCK, &all, &before);
    char name[256] = {};
    made_as how = made_as::none;
    const int fd =
        make_new_file(target.folder, target.folder_name, earlier ? 0600 : 0666, may_be_unnamed, name, &how);
    struct stat new_file = {};
    if (fd >= 0) {
        (void)fstat(fd, &new_file);
    }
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
    if (result == replaced::done && how == made_as::unnamed) {
        if (name_unnamed(fd, target.folder, target.folder_name, name)) {
            how = made_as::named;
        } else {
            // No /proc to name it through: the bytes go to a named file
            // instead.
            result = errno == ENOENT ? replaced::named_instead : replaced::open_error;
        }
    }
    if (fd >= 0 && close(fd) != 0 && result == replaced::done) {
        result = replaced::write_error;
    }
    if (result == replaced::done && earlier) {
        result = take_earlier_name(target, name);
    } else if (result == replaced::done &&
               rename_over_nothing(target.folder, name, target.folder_name) != 0) {
        result = errno == EEXIST ? replaced::name_changed : replaced::open_error;
    }
    // The temporary name goes while it is the new file's.
    struct stat named = {};
    if (result != replaced::done && how == made_as::named &&
        fstatat(target.folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, new_file)) {
        (void)unlinkat(target.folder, name, 0);
    }
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

// Splits full into its folder ("." for none) and its last name; false
// when either is empty or too long.
bool split_name(const char* full, char* folder, std::size_t folder_size, char* base, std::size_t base_size) {
    const char* slash = last_of(full, '/');
    const char* last = slash == nullptr ? full : slash + 1;
    const bool folder_fits = slash == nullptr
                                 ? copy_name(folder, folder_size, ".", 1)
                                 : copy_name(folder, folder_size, full,
                                             slash == full ? 1 : static_cast<std::size_t>(slash - full));
    return folder_fits && last[0] != '\0' && copy_name(base, base_size, last, std::strlen(last));
}

// Keeps folder in target when the earlier file may be replaced there;
// else the file is to be written in place.
void hold_folder(int folder, store_target* target) {
    if (sys::names_are_fixed(folder)) {
        if (folder >= 0) {
            (void)close(folder);
        }
        folder = -1;
    }
    target->folder = folder;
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
        hold_folder(fd, target);
    } else if (fd >= 0) {
        (void)close(fd);
    }
}

// A target with nothing at path yet: the new file appears whole, in the
// folder that the name lies in.
store_status fresh_target(const char* path, bool plain_name, store_target* target) {
    char folder[4096];
    int held = -1;
    if (plain_name) {
        held = copy_name(target->folder_name, sizeof target->folder_name, path, std::strlen(path)) ? AT_FDCWD
                                                                                                   : -1;
    } else if (split_name(path, folder, sizeof folder, target->folder_name, sizeof target->folder_name)) {
        held = open(folder, folder_flags);
    }
    if (held == -1) {
        return store_status::open_error;
    }
    // Where no name can be removed, the new file could only be made as `>`
    // makes it, empty first: none is made.
    hold_folder(held, target);
    return target->folder == -1 ? store_status::open_error : store_status::stored;
}

// True when the file that an open with O_CREAT and mode 0 gave, opened,
// is one that this open made: not the file that was looked at before
// (named), whose number a new file may have taken over, and as such an
// open makes it, empty, with no permission bits, of this user.
bool made_by_the_open(const struct stat& named, const struct stat& opened) {
    const bool looked_at = same_file(named, opened) && named.st_mode == opened.st_mode &&
                           named.st_size == opened.st_size && named.st_ctime == opened.st_ctime;
    return !looked_at && S_ISREG(opened.st_mode) && (opened.st_mode & 07777) == 0 && opened.st_size == 0 &&
           opened.st_uid == geteuid();
}

}  // namespace

store_status find_target(const char* path, store_target* target) {
    target->folder_name[0] = '\0';
    target->shown[0] = '\0';
    (void)copy_name(target->shown, sizeof target->shown, path, std::strlen(path));
    const bool plain_name = last_of(path, '/') == nullptr;
    struct stat named = {};
    bool link = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool looked = fstatat(AT_FDCWD, path, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!looked && errno == ENOENT) {
            return fresh_target(path, plain_name, target);
        }
        // As the shell opens it for `>`, less the truncation: with O_CREAT,
        // so that the kernel applies all of its rules for links, FIFOs and
        // files in shared folders (protected_symlinks, protected_fifos,
        // protected_regular), to root as to anyone. A dangling link of the
        // user's own gets its file. A name that is no link is not to be made
        // here: should its file go before the open, mode 0 tells the empty
        // one that the open made in its place; and it is opened as no link,
        // so that one that has become a link meanwhile is looked at again,
        // not followed to make a file of mode 0 where it leads.
        link = looked && S_ISLNK(named.st_mode);
        target->file =
            open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW),
                 link ? 0666 : 0);
        if (target->file < 0 && errno == ELOOP && !link) {
            continue;
        }
        if (target->file < 0 || fstat(target->file, &target->status) != 0) {
            return store_status::open_error;
        }
        if (link || !looked || !made_by_the_open(named, target->status)) {
            break;
        }
        // That file goes again, if it still has the name, and the new
        // sheet appears whole as where nothing was.
        struct stat now = {};
        if (fstatat(AT_FDCWD, path, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, target->status)) {
            (void)unlinkat(AT_FDCWD, path, 0);
        }
        (void)close(target->file);
        target->file = -1;
    }
    if (target->file < 0) {
        return store_status::open_error;
    }
    // Devices and FIFOs are written where they are; so is a file with other
    // hard links, which would otherwise be split from them. No folder.
    if (!S_ISREG(target->status.st_mode) || target->status.st_nlink > 1) {
        return store_status::stored;
    }
    // A name that is no link lies in the current folder, the one the
    // process holds; checked to name the file that was opened, as the name
    // may have been swapped meanwhile.
    if (plain_name && !link && same_file(named, target->status)) {
        // A name too long for a folder's entry is written in place.
        if (copy_name(target->folder_name, sizeof target->folder_name, path, std::strlen(path))) {
            hold_folder(AT_FDCWD, target);
        }
        return store_status::stored;
    }
    char full[4096];
    if (sys::name_of_descriptor(target->file, full, sizeof full)) {
        (void)copy_name(target->shown, sizeof target->shown, full, std::strlen(full));
        hold_checked_folder(full, target);
    } else if (!plain_name && !link) {
        // Without a way to ask, a name that is no link is its own.
        hold_checked_folder(path, target);
    }
    return store_status::stored;
}

store_status store_file(store_target* target, const char* bytes, std::size_t length) {
    replaced result = replaced::write_in_place;
    if (target->folder != -1) {
        result = replace_through_new_file(*target, true, bytes, length);
        if (result == replaced::named_instead) {
            result = replace_through_new_file(*target, false, bytes, length);
        }
    }
    store_status status = result == replaced::done           ? store_status::stored
                          : result == replaced::write_error  ? store_status::write_error
                          : result == replaced::name_changed ? store_status::name_changed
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
    return status;
}

const char* shown_name(const store_target& target) {
    return target.shown;
}

const struct stat* earlier_file(const store_target& target) {
    return target.file >= 0 ? &target.status : nullptr;
}

bool open_lock_beside(const store_target& target, struct stat* status, int* fd) {
    *fd = -1;
    // No earlier file, nothing that LibreOffice could be showing.
    if (target.file < 0) {
        return false;
    }
    // Beside the file, in the folder held for it; by name only where no
    // folder could be held (a link on a system that cannot tell its file).
    const bool held = target.folder != -1;
    const int folder = held ? target.folder : AT_FDCWD;
    const char* name = held ? target.folder_name : target.shown;
    char lock[lock_name_size(sizeof target.shown)];
    lock_file_name(name, std::strlen(name), lock);
    if (fstatat(folder, lock, status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status->st_mode)) {
        return false;
    }
    *fd = openat(folder, lock, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (*fd >= 0 && (fstat(*fd, status) != 0 || !S_ISREG(status->st_mode))) {
        (void)close(*fd);
        *fd = -1;
        return false;
    }
    return true;
}
