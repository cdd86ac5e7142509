// Preloaded into the tool: changes the folder at the moments a user of it
// could hit at best, each just before the tool's next call of a kind on a
// name. RURURID_CHANGE says which, as "CALL NAME WHAT ARGUMENT" changes,
// one after the other, separated by ';':
//   openat NAME exchange OTHER  NAME and OTHER swap names (RENAME_EXCHANGE)
//   renameat2 NAME create UID   a file NAME appears, of user UID, with notes
//   renameat2 NAME replace UID  NAME goes, and such a file takes its place
//   renameat2 NAME remove -     NAME goes
//   renameat2 NAME move OTHER   NAME is renamed OTHER
// openat matches the path that the C library's open or openat is given,
// renameat2 the name that its renameat or renameat2 gives. The changes are
// made with system calls of their own, which nothing here takes over.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The changes not made yet.
const char* next_change = nullptr;
bool started = false;

void change_if_due(const char* kind, const char* path) {
    if (!started) {
        started = true;
        next_change = std::getenv("RURURID_CHANGE");
    }
    char call[16] = {};
    char name[256] = {};
    char what[16] = {};
    char argument[256] = {};
    if (next_change == nullptr || path == nullptr ||
        std::sscanf(next_change, " %15s %255s %15s %255[^;]", call, name, what, argument) != 4 ||
        std::strcmp(path, name) != 0 || std::strcmp(call, kind) != 0) {
        return;
    }
    next_change = std::strchr(next_change, ';');
    if (next_change != nullptr) {
        ++next_change;
    }
    if (std::strcmp(what, "exchange") == 0) {
        (void)syscall(SYS_renameat2, AT_FDCWD, name, AT_FDCWD, argument, RENAME_EXCHANGE);
    } else if (std::strcmp(what, "move") == 0) {
        (void)syscall(SYS_renameat2, AT_FDCWD, name, AT_FDCWD, argument, 0);
    } else if (std::strcmp(what, "remove") == 0) {
        (void)syscall(SYS_unlinkat, AT_FDCWD, name, 0);
    } else if (std::strcmp(what, "create") == 0 || std::strcmp(what, "replace") == 0) {
        if (std::strcmp(what, "replace") == 0) {
            (void)syscall(SYS_unlinkat, AT_FDCWD, name, 0);
        }
        const long fd = syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        static const char notes[] = "notes\r\n";
        if (fd >= 0) {
            (void)syscall(SYS_write, fd, notes, sizeof notes - 1);
            const auto uid = static_cast<uid_t>(std::strtoul(argument, nullptr, 10));
            (void)syscall(SYS_fchown, fd, uid, uid);
            (void)syscall(SYS_close, fd);
        }
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));  // NOLINT: dlsym hands out functions as void*
}

// The mode, where the flags say there is one.
mode_t mode_of(int flags, va_list list) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(list, int))
                                                                      : 0;
}

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,cert-dcl50-cpp): the C library's own
int open(const char* path, int flags, ...) {
    va_list list;
    va_start(list, flags);
    const mode_t mode = mode_of(flags, list);
    va_end(list);
    change_if_due("openat", path);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list list;
    va_start(list, flags);
    const mode_t mode = mode_of(flags, list);
    va_end(list);
    change_if_due("openat", path);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    change_if_due("renameat2", to);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
    change_if_due("renameat2", to);
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(from_folder, from, to_folder, to, flags);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name,cert-dcl50-cpp)
}
