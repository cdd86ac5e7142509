// LibreOffice marks a document it has open with a lock file beside it,
// ".~lock.NAME#". Opening the sheet again would only bring its window
// forward with the earlier month still in it, so a run that finds the lock
// writes nothing; Excel holds the file itself, so that writing fails.
#pragma once

#include <string>

// The lock file that LibreOffice keeps for the document at path. Inline,
// as start looks for it too.
inline std::string lock_file_for(const std::string& path) {
    std::string lock = path;
    const std::size_t slash = lock.find_last_of("/\\");
    lock.insert(slash == std::string::npos ? 0 : slash + 1, ".~lock.");
    lock += '#';
    return lock;
}

// The system user and the host that a lock's text names (its second and
// third comma-separated fields, backslash escapes undone); false when the
// text is not a lock.
bool parse_lock_owner(const std::string& text, std::string* user, std::string* host);

// True when host, as a lock names it, is this machine's host name, plain or
// with its domain, in any case.
bool is_this_host(const std::string& host, const std::string& own_host);

// The platform's part of the check (spreadsheet_lock-posix/-win32).
// The lock's text when lock is a regular file, read without blocking and
// without opening anything else (a FIFO or device of that name, which
// anyone may make in a shared folder, is no lock); "" for one this user may
// not read. False when there is no lock.
bool read_lock(const std::string& lock, std::string* text);
// This user's system name and this machine's host name, as LibreOffice
// writes them into its locks; false when they cannot be told.
bool this_user_and_host(std::string* user, std::string* host);
// True when a LibreOffice of this user may be running; where the
// processes cannot be listed, one is taken to be.
bool libreoffice_of_this_user_runs();

// The second line of the refusal when LibreOffice holds the sheet at path
// (as the user named it), whose file is at target, on standard output.
void report_held_by_libreoffice(const char* path, const std::string& target);

// True when LibreOffice holds the document at path: its lock file is a
// regular file there, and it is not a stale lock of this user on this host
// (one with no LibreOffice of this user running). Never blocks and never
// opens anything but a regular file.
bool libreoffice_holds(const std::string& path);
