#include "test_users.hpp"

#include <pwd.h>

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
