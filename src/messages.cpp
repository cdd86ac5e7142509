#include "messages.hpp"

#include <cstdio>
#include <cstring>

// Should the console refuse a text, the status still says what happened.

void say_usage(const char* usage) {
    (void)std::fputs(usage, stdout);
    (void)std::fflush(stdout);
}

void say_store_status(store_status status, const char* file, const char* tool) {
    switch (status) {
        case store_status::stored:
            break;
        case store_status::open_error:
            (void)std::fputs("File open error\n", stdout);
            break;
        case store_status::write_error:
            (void)std::fputs("File write error\n", stdout);
            break;
        case store_status::in_use:
            (void)std::printf(
                "File open error\n%s is open in another program (Excel, say): close it there, then run %s "
                "again\n",
                file, tool);
            break;
    }
    (void)std::fflush(stdout);
}

void say_held_by_libreoffice(const char* file, const char* lock, const char* owner, const char* user) {
    if (user[0] != '\0') {
        (void)std::printf(
            "%s is open in LibreOffice: close it there, then run rururid again "
            "(the lock file %s beside it is not yours but %s's)\n",
            file, lock, user);
    } else if (owner[0] == '\0') {
        (void)std::printf(
            "%s is open in LibreOffice: close it there, then run rururid again "
            "(if LibreOffice is not running, delete the lock file %s beside it)\n",
            file, lock);
    } else {
        (void)std::printf(
            "%s is open in LibreOffice of %s: close it there, then run rururid again "
            "(if LibreOffice is not running there, delete the lock file %s beside it)\n",
            file, owner, lock);
    }
    (void)std::fflush(stdout);
}

void say_no_interpreter(const char* command, int error) {
    (void)std::printf("cannot run \"%s\": no command interpreter could be started (%s)\n", command,
                      std::strerror(error));
    (void)std::fflush(stdout);
}
