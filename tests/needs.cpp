/*
 * Answers whether a test's requirement is met with an empty string, or else with the sentence to
 * show as the skip reason. Nothing is cached: each call looks at the build options, user or file
 * system again, so calls need no order.
 */
#include "needs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "process.hpp"

namespace {

// The package that brings each program the process-level tests run.
struct program_package {
    const char* program;
    const char* package;
};
constexpr program_package packages[] = {{"faketime", "faketime"},
                                        {"setfacl", "acl"},
                                        {"strace", "strace"},
                                        {"setarch", "util-linux"},
                                        {"xdg-open", "xdg-utils"}};

}  // namespace

std::string missing(need what) {
    switch (what) {
        case need::root:
            // The build option comes first: even root gets a reason when the tests were configured
            // without it.
            if (RURURID_TEST_ROOT == 0) {
                return "needs root: configure with -DRURURID_TEST_ROOT=ON and run the tests as root";
            }
            return geteuid() == 0
                       ? ""
                       : "needs root: run the tests as root, not as uid " + std::to_string(geteuid());
        case need::desktop:
            return RURURID_TEST_DESKTOP != 0
                       ? ""
                       : "needs a desktop (Xvfb, GIO, xdg-utils, LibreOffice Calc): configure "
                         "with -DRURURID_TEST_DESKTOP=ON";
        case need::every_process: {
            // The machine's first PID namespace has the kernel's constant number.
            struct stat pid_namespace = {};
            // A stat that fails counts as nothing missing, so the test runs rather than being
            // skipped.
            return stat("/proc/self/ns/pid", &pid_namespace) != 0 || pid_namespace.st_ino == 0xEFFFFFFCU
                       ? ""
                       : "needs the machine's own PID namespace: in one of the tests' own, no process "
                         "outside "
                         "it is seen and a lock of the user's own always counts";
        }
    }
    // Reached only for a value outside the enumerators, as each case returns.
    return "";
}

std::string missing_program(const std::string& name) {
    // tools_path() is taken as one folder here, not split at colons.
    if (access((tools_path() + "/" + name).c_str(), X_OK) == 0) {
        return "";
    }
    // A program without a row keeps its own name as package; setarch has one and gives "needs
    // setarch (package util-linux)".
    std::string package = name;
    for (const program_package& row : packages) {
        if (name == row.program) {
            package = row.package;
        }
    }
    return "needs " + name + " (package " + package + ")";
}

std::string missing_mime_database() {
    return file_exists("/usr/share/mime/aliases")
               ? ""
               : "needs the shared MIME database (package shared-mime-info)";
}
