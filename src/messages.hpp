// What the tools say, each text in one place: on standard output, where
// the tool has always written them. The run says them from the codes that
// the modules below it return, and each reaches the output before the run
// ends, so that a status is never changed by a failing flush at the exit.
#pragma once

#include "store.hpp"

// The usage text of a tool.
void say_usage(const char* usage);

// "File open error" or "File write error", the first with why where the
// store can tell (file held by another program, to be closed before tool
// runs again); nothing for a file stored.
void say_store_status(store_status status, const char* file, const char* tool);

// The second line of the refusal when LibreOffice shows file: lock is the
// lock file's name, owner "USER on HOST" when that is not this user here,
// user who owns the lock when that is not this user (all as a message
// shows them), else "".
void say_held_by_libreoffice(const char* file, const char* lock, const char* owner, const char* user);

// That no command interpreter could be started for command (error: the
// spawn's errno).
void say_no_interpreter(const char* command, int error);
