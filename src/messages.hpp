// What the tools say, each text in one place: on standard output, where
// the tool has always written them. The run says them from the codes that
// the modules below it return, and each reaches the output before the run
// ends, so that a status is never changed by a failing flush at the exit.
#pragma once

#include "paper.hpp"
#include "spreadsheet_lock.hpp"
#include "store.hpp"

// The usage text of a tool.
void say_usage(const char* usage);

// "File open error" or "File write error", the first with why where the
// store can tell (file held by another program, to be closed before tool
// runs again; file marked read-only); nothing for a file stored.
void say_store_status(store_status status, const char* file, const char* tool);

// The second line of the refusal when LibreOffice shows file, naming the
// lock and whose it is as shown has them; tool is to run again after.
void say_held_by_libreoffice(const char* file, const char* tool, const lock_shown& shown);

// That no command interpreter could be started for command (error: the
// spawn's errno).
void say_no_interpreter(const char* command, int error);

// On standard error, as the run goes on: that no paper goes by the name
// that chosen's setting gives, or that its paperspecs line has no size,
// and that the page is laid out on A4.
void say_paper_problem(const char* tool, const paper_choice& chosen);

// On standard error: that chosen's paper has no room for rows of 5 mm to
// write in, and that the page is drawn at scale (in thousandths) on it.
void say_paper_too_small(const char* tool, const paper_choice& chosen, long scale);
