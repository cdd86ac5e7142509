// The wait after a launch, at most a grace time: the application has the
// file once it has read the sheet (or, where reads cannot be watched,
// once LibreOffice's lock is made), and one that fails within the grace
// time is reported. How the kernel tells of the read and of the child's
// end is the system's own (wait-linux.cpp: inotify and a pidfd;
// wait-kqueue.cpp: kqueue; wait-timed.cpp: a look every millisecond).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "spreadsheet_lock.hpp"

// Milliseconds since since on the monotonic clock, as each bounded wait of
// start's counts them.
long ms_since(const timespec& since);

// What the kernel watches for start: descriptors of the system's own, -1
// where there are none.
struct take_watch {
    int queue = -1;  // the inotify instance or kqueue
    int file = -1;   // the sheet's watch: its reads tell
    int child = -1;  // the child's end, where a descriptor tells it
};

// Set up right before the launch, after everything start reads, so that
// nothing of start's own counts: a watch on the reads of file ("" for
// none, an opener that reads the file itself before it runs anything).
take_watch watch_for_take(const std::string& file);
void end_watch(take_watch* watch);

// How the wait for a child ended.
struct child_end {
    bool ended = false;   // it ended within the grace time
    bool failed = false;  // it ended with status, not 0
    int status = 0;
};

// A lock whose making tells that LibreOffice has the file, and how it stood
// before the launch.
struct lock_watch {
    const char* path;
    lock_state before;
};

// Waits for the child pid at most the grace time: failed with its status
// when it fails by then; not failed when it ends well, when the watch sees
// the file read or lock (nullptr for none) made, or when the grace time is
// over (left to run on its own).
child_end wait_for_child(pid_t pid, take_watch* watch, const lock_watch* lock);

// What the platform's wait is made of (below the flow above).
// Watches pid's end; false where the kernel cannot tell it.
bool watch_child(take_watch* watch, pid_t pid);
// Waits at most ms for the watch's events; true when the file was read.
bool wait_for_event(const take_watch& watch, long ms);

// Called as start ends: where freeing the watches (start's own, and GIO's
// where gio_watched) would keep the caller waiting for the kernel, a child
// holds them until start has gone.
void hold_watches_past_exit(bool gio_watched);
