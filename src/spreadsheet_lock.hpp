// LibreOffice marks a document it has open with a lock file beside it,
// ".~lock.NAME#". Opening the sheet again would only bring its window
// forward with the earlier month still in it, so a run that finds the lock
// writes nothing; Excel holds the file itself, so that writing fails.
#pragma once

#include <string>

// The lock file that LibreOffice keeps for the document at path.
std::string lock_file_for(const std::string& path);

// The system user and the host that a lock's text names (its second and
// third comma-separated fields, backslash escapes undone); false when the
// text is not a lock.
bool parse_lock_owner(const std::string& text, std::string* user, std::string* host);

// True when host, as a lock names it, is this machine's host name, plain or
// with its domain.
bool is_this_host(const std::string& host, const std::string& own_host);

// The second line of the refusal when LibreOffice holds the sheet at path
// (as the user named it), whose file is at target, on standard output.
void report_held_by_libreoffice(const char* path, const std::string& target);

// True when LibreOffice holds the document at path: its lock file is a
// regular file there, and it is not a stale lock of this user on this host
// (one with no LibreOffice of this user running). Never blocks and never
// opens anything but a regular file.
bool libreoffice_holds(const std::string& path);
