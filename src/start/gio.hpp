// GLib's GIO, loaded into start when it is there: the desktop's own choice
// of application for a file, and its launch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The few calls used, declared as GLib declares them.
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
using gio_child_setup = void (*)(void*);
using gio_pid_callback = void (*)(void*, int, void*);
struct gio_api {
    char* (*content_type_guess)(const char*, const unsigned char*, std::size_t, int*);
    void* (*default_for_type)(const char*, int);
    const char* (*commandline)(void*);
    char* (*filename_to_uri)(const char*, const char*, gio_error**);
    std::size_t (*desktop_app_info_type)();
    int (*is_a)(void*, std::size_t);
    int (*launch)(void*, gio_list*, void*, int, gio_child_setup, void*, gio_pid_callback, void*, int, int,
                  int, gio_error**);
    void (*free)(void*);
    void (*unref)(void*);
    void (*error_free)(gio_error*);
    // Reading an entry as GIO reads it.
    int (*shell_parse_argv)(const char*, int*, char***, gio_error**);
    void (*strfreev)(char**);
    void* (*desktop_app_info_new)(const char*);
    const char* (*get_name)(void*);
    const char* (*get_filename)(void*);
    void* (*get_icon)(void*);
    char* (*icon_to_string)(void*);
};
// GSpawnFlags: the child is this process's to wait for, found on PATH.
constexpr int gio_spawn_do_not_reap_child = 1 << 1;
constexpr int gio_spawn_search_path = 1 << 2;

// Binds the calls above; false when GIO cannot be loaded.
bool load_gio(gio_api* api);

// Why GLib could not start here ("" when it can): too few descriptors or
// threads, which GLib answers by aborting the process.
std::string glib_room_problem();

// The desktop's application for name's type, as GIO finds it: its command
// for file (GIO's reading of the entry, its field codes filled in, split as
// GLib splits it), or false with *problem saying why there is none. *type
// is the type GIO gives the name.
bool gio_default_command(const gio_api& gio, const std::string& name, const std::string& file,
                         std::string* type, std::vector<std::string>* words, std::string* problem);

// The installed entry id's command for file, as GIO reads it; false when
// GIO has no such entry (missing or hidden).
bool gio_entry_command(const gio_api& gio, const std::string& id, const std::string& file,
                       std::vector<std::string>* words);

// Launches the desktop's application for name (its absolute file) through
// GIO as the desktop would (field codes, Path, Terminal, D-Bus activation)
// and waits out the grace time. Returns the status: 0, 1 when it cannot be
// launched, or the application's own when it fails at once.
int launch_with_gio(const gio_api& gio, const std::string& name, const std::string& file, int messages);
