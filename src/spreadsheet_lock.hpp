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

// text as a message may show it: control characters (a terminal's escapes
// in a name that someone else wrote) as \xNN.
std::string shown_text(const std::string& text);

struct sheet_target;

// The platform's part of the check (spreadsheet_lock-posix/-win32).
// The text of the lock beside the target's file when it is a regular file,
// read without blocking and without opening anything else (a FIFO or
// device of that name, which anyone may make in a shared folder, is no
// lock); "" for one this user may not read. False when there is no lock.
bool read_lock(const sheet_target& target, std::string* text);
// This user's system name and this machine's host name, as LibreOffice
// writes them into its locks; false when they cannot be told.
bool this_user_and_host(std::string* user, std::string* host);
// True when a LibreOffice of this user may be showing the target's file:
// one holds it open, or one whose files cannot be seen runs. Where the
// processes cannot be looked into, any LibreOffice running counts.
bool libreoffice_of_this_user_holds(const sheet_target& target);
// The name of the lock file beside the target's file, for messages.
std::string lock_shown(const sheet_target& target);

// True when LibreOffice may be showing the target's file: its lock file is
// a regular file beside it, and either names another machine (whose
// processes cannot be seen, as in a shared network folder) or a
// LibreOffice of this user here holds the file. A lock that no LibreOffice
// holds (left by a crash, planted by a stranger) does not count. *owner is
// "USER on HOST" as the lock names them when that is not this user here,
// else "". Never blocks and never opens anything but a regular file.
bool libreoffice_holds(const sheet_target& target, std::string* owner);

// The second line of the refusal when LibreOffice holds the target's file
// (path as the user named it), on standard output.
void report_held_by_libreoffice(const char* path, const sheet_target& target, const std::string& owner);
