// What start says, each text in one place, on standard error as "start:
// ..." (what a message quotes shown with control characters escaped, so
// that a file's or a display's name cannot work the terminal). main says
// them from the codes that the modules below it return, and each returns
// the status that goes with it.
#pragma once

#include <string>

#include "gio.hpp"

// Writes "start: text" to standard error.
void say(const std::string& text);

// "usage: start FILE..."; 2.
int say_usage();

// No window can be opened for name: problem says why; 1.
int say_no_display(const std::string& name, const std::string& problem);

// No opener of the table is here (message: the table's text); 127.
int say_no_opener(const std::string& message);

// The desktop has no application for name's type; 1.
int say_no_application(const std::string& name, const std::string& type);

// The application's entry (id) has no command that GIO would run; 1.
int say_no_command(const std::string& name, const std::string& id);

// GLib lacks room to start; 1.
int say_no_room_for_glib(const std::string& name, glib_room room);

// The program could not be started to open name (error: the spawn's
// errno): too few processes, memory or descriptors, 1; anything else
// (a program that cannot be run), 127.
int say_cannot_start(const std::string& name, const std::string& program, int error);

// name cannot be opened: reason says why (the check of the display could
// not be made, GIO could not launch its application); 1.
int say_cannot_open(const std::string& name, const std::string& reason);

// What is written when GIO's launch stalls (as a whole line).
std::string gio_stalled_text(const std::string& name);

// What is written before GLib's reason when GLib gives up while name is
// opened.
std::string glib_failure_text(const std::string& name);

// What failed to open name (who) ended with status: what it printed, else
// that it could not; status.
int say_failure(const std::string& who, const std::string& name, const std::string& printed, int status);

// LibreOffice ended with name open, its lock left: what to choose when it
// offers to recover the sheet.
void say_left_open(const std::string& name);
