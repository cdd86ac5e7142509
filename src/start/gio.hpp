// GLib's GIO, loaded into start when it is there: the desktop's own choice
// of application for a file, and its launch.
#pragma once

#include <cstddef>
#include <string>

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
};
// GSpawnFlags: the child is this process's to wait for, found on PATH.
constexpr int gio_spawn_do_not_reap_child = 1 << 1;
constexpr int gio_spawn_search_path = 1 << 2;

// Binds the calls above; false when GIO cannot be loaded.
bool load_gio(gio_api* api);

// Why GLib could not start here ("" when it can): too few descriptors or
// threads, which GLib answers by aborting the process.
std::string glib_room_problem();

// Opens name with the desktop's application for its type. Returns the
// status: 0, 1 when there is no application or it cannot be launched, or
// the application's own when it fails at once.
int open_with_gio(const gio_api& gio, const std::string& name, int messages);
