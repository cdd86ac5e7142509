#include "test_users.hpp"

#include <pwd.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "process.hpp"

uid_t named_user_uid() {
    const passwd* account = getpwnam("rururid-test");
    if (account == nullptr) {
        // Test processes run side by side: one of them makes it.
        (void)run_command({"useradd", "--system", "--user-group", "--no-create-home", "--shell",
                           "/usr/sbin/nologin", "rururid-test"});
        account = getpwnam("rururid-test");
    }
    return account != nullptr ? account->pw_uid : static_cast<uid_t>(-1);
}

uid_t unused_uid() {
    // A process limit counts the user's processes everywhere on the
    // machine, in other chroots and test runs too: a number drawn at random
    // from a range no system gives out, and none of whose processes shows.
    std::random_device random;
    for (;;) {
        const auto uid =
            static_cast<uid_t>(std::uniform_int_distribution<std::uint32_t>(1U << 24, 1U << 30)(random));
        bool running = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            struct stat status = {};
            if (entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos &&
                stat(entry.path().c_str(), &status) == 0 && status.st_uid == uid) {
                running = true;
                break;
            }
        }
        if (!running) {
            return uid;
        }
    }
}
