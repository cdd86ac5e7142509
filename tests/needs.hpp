// What a test needs beyond GoogleTest and the built programs, and whether
// it is here: root, the groups of tests that their build options switch on
// (RURURID_TEST_DESKTOP, RURURID_TEST_PACKAGES, RURURID_TEST_ROOT), and the
// programs and files the process-level tests run or read. A test that lacks
// one is skipped, saying what it would need, rather than failed.
#pragma once

#include <string>

enum class need : unsigned char {
    root,           // other users, chown, mounts, machine-wide settings
    desktop,        // an X server, GIO, xdg-utils, LibreOffice Calc
    every_process,  // the machine's own PID namespace: every process seen
};

// Why a test that needs it cannot run in this build or as this user, or ""
// when it can.
std::string missing(need what);

// The same for a program that a test runs, looked for on the tests' PATH:
// faketime, setfacl, strace, setarch, xdg-open.
std::string missing_program(const std::string& name);

// The same for the shared MIME database (shared-mime-info), which start
// reads types from.
std::string missing_mime_database();

// At the top of a test, or of its fixture's SetUp before anything is made:
// skips the test with the reason when there is one.
#define SKIP_IF_MISSING(reason)                                           \
    if (const std::string why_skipped = (reason); !why_skipped.empty()) { \
        GTEST_SKIP() << why_skipped;                                      \
    }
