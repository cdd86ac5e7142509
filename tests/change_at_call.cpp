// Preloaded into the tool: changes the folder at the moments a user of it
// could hit at best, each just before the tool's next system call of a
// kind on a name. RURURID_CHANGE says which, as "CALL NAME WHAT ARGUMENT"
// changes, one after the other, separated by ';':
//   openat NAME exchange OTHER  NAME and OTHER swap names (RENAME_EXCHANGE)
//   renameat2 NAME create UID   a file NAME appears, of user UID, with notes
//   renameat2 NAME replace UID  NAME goes, and such a file takes its place
//   renameat2 NAME remove -     NAME goes
//   renameat2 NAME move OTHER   NAME is renamed OTHER
// openat matches its path, renameat2 the name it gives. The tool makes its
// calls through syscall(2), which this takes over.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using syscall_function = long (*)(long, ...);

// The changes not made yet.
const char* next_change = nullptr;
bool started = false;

void change_if_due(long number, const long* arguments) {
    if (!started) {
        started = true;
        next_change = std::getenv("RURURID_CHANGE");
    }
    char call[16] = {};
    char name[256] = {};
    char what[16] = {};
    char argument[256] = {};
    if (next_change == nullptr ||
        std::sscanf(next_change, " %15s %255s %15s %255[^;]", call, name, what, argument) != 4) {
        return;
    }
    // The kernel's arguments are words: these two are names.
    const long word = number == SYS_openat ? arguments[1] : number == SYS_renameat2 ? arguments[3] : 0;
    const char* path = reinterpret_cast<const char*>(word);  // NOLINT(performance-no-int-to-ptr)
    const bool due = path != nullptr && std::strcmp(path, name) == 0 &&
                     ((number == SYS_openat && std::strcmp(call, "openat") == 0) ||
                      (number == SYS_renameat2 && std::strcmp(call, "renameat2") == 0));
    if (!due) {
        return;
    }
    next_change = std::strchr(next_change, ';');
    if (next_change != nullptr) {
        ++next_change;
    }
    if (std::strcmp(what, "exchange") == 0) {
        (void)renameat2(AT_FDCWD, name, AT_FDCWD, argument, RENAME_EXCHANGE);
    } else if (std::strcmp(what, "move") == 0) {
        (void)rename(name, argument);
    } else if (std::strcmp(what, "remove") == 0) {
        (void)unlink(name);
    } else if (std::strcmp(what, "create") == 0 || std::strcmp(what, "replace") == 0) {
        if (std::strcmp(what, "replace") == 0) {
            (void)unlink(name);
        }
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        static const char notes[] = "notes\r\n";
        if (fd >= 0) {
            (void)!write(fd, notes, sizeof notes - 1);
            const auto uid = static_cast<uid_t>(std::strtoul(argument, nullptr, 10));
            (void)!fchown(fd, uid, uid);
            (void)close(fd);
        }
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's name is reserved
extern "C" long syscall(long number, ...) {
    long arguments[6];
    va_list list;
    va_start(list, number);
    for (long& argument : arguments) {
        argument = va_arg(list, long);
    }
    va_end(list);
    change_if_due(number, arguments);
    static const auto next = reinterpret_cast<syscall_function>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
