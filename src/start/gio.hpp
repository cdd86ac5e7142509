// GLib's GIO, loaded into start for what start does not launch itself: an
// entry that D-Bus activates, or one that runs in the desktop's terminal.
#pragma once

#include <sys/types.h>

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
    void* (*app_info_from_file)(const char*);
    int (*launch)(void*, gio_list*, void*, int, gio_child_setup, void*, gio_pid_callback, void*, int, int,
                  int, gio_error**);
    char* (*filename_to_uri)(const char*, const char*, gio_error**);
    void (*free)(void*);
    void (*unref)(void*);
    void (*error_free)(gio_error*);
};
// GSpawnFlags: the child is this process's to wait for, found on PATH.
constexpr int gio_spawn_do_not_reap_child = 1 << 1;
constexpr int gio_spawn_search_path = 1 << 2;

// Binds the calls above; false when GIO cannot be loaded.
bool load_gio(gio_api* api);

// What GLib would lack to start here: GLib aborts a process that cannot
// make the descriptors or the threads it needs, so they are tried first.
enum class glib_room : unsigned char { enough, descriptors, processes, memory };
glib_room room_for_glib();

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
