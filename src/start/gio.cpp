/*
 * Launches a desktop entry's application through GIO, which is loaded at run time rather than
 * linked. load_gio fills the table of functions that launch_with_gio calls, and room_for_glib
 * tries out beforehand whether descriptors and threads can be had. The launch itself runs under a
 * SIGALRM timer whose handler ends the whole process, so a launch that stalls never returns to its
 * caller. The handler's message lies in static storage that must be filled before the timer is
 * armed.
 */
#include "gio.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "loaded_library.hpp"

namespace {

constexpr int glib_descriptors = 16;
constexpr int glib_threads = 2;

// As long as the X check may take: the session bus answers at once.
constexpr long bus_answer_ms = 3000;

void* idle_thread(void* /*unused*/) {
    return nullptr;
}

// What the bound says when it is reached, written by the signal's handler.
char stalled_text[1024];
std::size_t stalled_length = 0;

// Runs as a signal handler, perhaps in the middle of a GLib call, so it uses only write and _exit,
// which are async-signal-safe, and a text whose length was worked out earlier.
void say_stalled_and_end(int /*signal*/) {
    (void)!write(2, stalled_text, stalled_length);
    _exit(1);
}

// Arms (ms > 0) or disarms the bound on GIO's launch.
void bound_launch(long ms) {
    struct sigaction action = {};
    action.sa_handler = ms > 0 ? say_stalled_and_end : SIG_DFL;
    (void)sigaction(SIGALRM, &action, nullptr);
    itimerval timer = {};
    // 3000 ms becomes 3 s and 0 µs; 0 ms leaves both fields zero, which stops the timer. With
    // it_interval zero the timer fires once.
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    (void)setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

// The library stays open, as the pointers in api lead into it. On false, api may be partly filled
// and must not be used.
bool load_gio(gio_api* api) {
    void* library = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    // The launch with descriptors came with GLib 2.58 (2018).
    return bind(library, "g_desktop_app_info_new_from_filename", &api->app_info_from_file) &&
           bind(library, "g_desktop_app_info_launch_uris_as_manager_with_fds", &api->launch) &&
           bind(library, "g_filename_to_uri", &api->filename_to_uri) && bind(library, "g_free", &api->free) &&
           bind(library, "g_object_unref", &api->unref) && bind(library, "g_error_free", &api->error_free);
}

// Finds the limits by really starting threads that return at once, and joins just those that
// started, so none outlives the call.
glib_room room_for_glib() {
    if (!room_for_descriptors<glib_descriptors>()) {
        return glib_room::descriptors;
    }
    pthread_t threads[glib_threads];
    int started = 0;
    while (started < glib_threads && pthread_create(&threads[started], nullptr, idle_thread, nullptr) == 0) {
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        (void)pthread_join(threads[i], nullptr);
    }
    if (started == glib_threads) {
        return glib_room::enough;
    }
    // Both a process limit and an address space limit refuse a thread
    // with EAGAIN; room for a thread's stack tells which.
    rlimit stack = {};
    // Without a finite stack limit, 8 MiB (8 << 20 bytes) stands in for a thread's stack.
    const std::size_t stack_bytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                        ? static_cast<std::size_t>(stack.rlim_cur)
                                        : std::size_t{8} << 20;
    // PROT_NONE reserves address space without using memory, which is enough to run into an
    // address space limit.
    void* room = mmap(nullptr, stack_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        return glib_room::memory;
    }
    (void)munmap(room, stack_bytes);
    return glib_room::processes;
}

gio_launch launch_with_gio(const gio_api& gio, const std::string& entry, const std::string& file, int output,
                           const std::string& stalled) {
    gio_launch result;
    void* application = gio.app_info_from_file(entry.c_str());
    if (application == nullptr) {
        result.error = "GIO cannot load " + entry;
        return result;
    }
    char* uri = gio.filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        result.error = "its name cannot be handed over as a URI";
        gio.unref(application);
        return result;
    }
    // A list of one node on the stack, so only the URI it points to has to be freed.
    gio_list uris = {uri, nullptr, nullptr};
    gio_error* error = nullptr;
    int pid = 0;
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Runs in the child before the application starts: a session of its own detaches it from
    // start's terminal, and SIGPIPE is reset because an ignored signal would stay ignored across
    // exec.
    const auto own_session = [](void*) {
        (void)setsid();
        (void)signal(SIGPIPE, SIG_DFL);
    };
    // GIO reports the process id through this callback only; pid stays 0 if it is never called.
    const auto keep_pid = [](void*, int launched, void* data) { *static_cast<int*>(data) = launched; };
    // A text longer than the buffer is cut at 1024 bytes; no terminating null is needed, since the
    // handler writes by length.
    stalled_length = std::min(stalled.size(), sizeof stalled_text);
    std::memcpy(stalled_text, stalled.data(), stalled_length);
    bound_launch(bus_answer_ms);
    result.launched =
        gio.launch(application, &uris, nullptr, gio_spawn_search_path | gio_spawn_do_not_reap_child,
                   own_session, nullptr, keep_pid, &pid, null_in, output, output, &error) != 0;
    bound_launch(0);
    if (null_in >= 0) {
        (void)close(null_in);
    }
    result.pid = pid;
    if (!result.launched) {
        // The message belongs to error, so it is taken before error_free below releases it.
        result.error = error != nullptr ? error->message : "GIO failed";
    }
    if (error != nullptr) {
        gio.error_free(error);
    }
    gio.free(uri);
    gio.unref(application);
    return result;
}
