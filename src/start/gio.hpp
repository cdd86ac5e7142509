// GLib's GIO, loaded with dlopen where it is there: the desktop's own
// library gives the file's type, the default application for it and the
// entry's keys, and launches what start does not launch itself (an entry
// that D-Bus activates, or one that runs in the desktop's terminal).
#pragma once

#include <sys/types.h>

#include <string>

#include "desktop_entry.hpp"

// The calls used, declared as GLib declares them (opaque objects as void*).
struct gio_error {
    unsigned int domain;
    int code;
    char* message;
};
struct gio_list {
    void* data;
    gio_list* next;
    gio_list* prev;
};
struct gio_api {
    char* (*guess_type)(const char*, const unsigned char*, std::size_t, int*);
    void* (*default_for_type)(const char*, int);
    void* (*entry_by_id)(const char*);
    void* (*entry_from_file)(const char*);
    const char* (*id_of)(void*);
    const char* (*file_of)(void*);
    char* (*string_of)(void*, const char*);
    char* (*locale_string_of)(void*, const char*);
    int (*boolean_of)(void*, const char*);
    int (*is_hidden)(void*);
    int (*launch)(void*, gio_list*, void*, int, void (*)(void*), void*, void (*)(void*, int, void*), void*,
                  int, int, int, gio_error**);
    char* (*filename_to_uri)(const char*, const char*, gio_error**);
    void (*free)(void*);
    void (*unref)(void*);
    void (*error_free)(gio_error*);
};

// Binds the calls above; false when GIO cannot be loaded (or is older than
// 2.58, which brought the launch with descriptors). From then on a GLib
// that gives up (it ends a process that cannot have the threads or the
// descriptors it needs) writes the text of the last gio_failure_text and
// its own reason, and start ends with 1: never with a signal.
bool load_gio(gio_api* api);

// What is written, before GLib's reason, when GLib gives up (from now on).
void gio_failure_text(const std::string& text);

// What GLib would lack to start here: it ends a process that cannot make
// the descriptors or the threads it needs, so they are tried first.
enum class glib_room : unsigned char { enough, descriptors, processes, memory };
glib_room room_for_glib();

// The file's type, guessed by its name as GIO guesses it.
std::string gio_type_of(const gio_api& gio, const std::string& name);

// The default application for type, as g_app_info_get_default_for_type
// gives it, into entry; false for none.
bool gio_default_entry(const gio_api& gio, const std::string& type, desktop_entry* entry);

// The entry of that id, as GIO loads it (hidden ones too); false for none.
bool gio_entry_by_id(const gio_api& gio, const char* id, desktop_entry* entry);

// How a launch through GIO went: launched (pid 0 for an application that
// D-Bus starts), or not, with GIO's reason.
struct gio_launch {
    bool launched = false;
    pid_t pid = 0;
    std::string error;
};

// Launches the entry in the file entry for file (a full path) as GIO does
// (its terminal, D-Bus activation), with the session and streams that
// start gives every application. GIO's wait for the session bus is
// bounded: past the bound, stalled (already as start says it) is written
// to standard error and start ends with 1.
gio_launch launch_with_gio(const gio_api& gio, const std::string& entry, const std::string& file, int output,
                           const std::string& stalled);
