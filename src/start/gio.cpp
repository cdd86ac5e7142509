#include "gio.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "loaded_library.hpp"

namespace {

// GSpawnFlags: the child is this process's to wait for, found on PATH.
constexpr int gio_spawn_do_not_reap_child = 1 << 1;
constexpr int gio_spawn_search_path = 1 << 2;

constexpr int glib_descriptors = 16;
constexpr int glib_threads = 2;

// As long as the display's check may take: the session bus answers at once.
constexpr unsigned int bus_answer_seconds = 3;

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

// Arms (seconds > 0) or disarms the bound on GIO's launch; no alarm can
// come between the handler and its disarming.
void bound_launch(unsigned int seconds) {
    (void)alarm(0);
    (void)signal(SIGALRM, seconds > 0 ? say_stalled_and_end : SIG_DFL);
    (void)alarm(seconds);
}

// GLib's log writer and the fields it is handed, as GLib declares them.
struct glib_field {
    const char* key;
    const void* value;
    ssize_t length;
};
using glib_writer = int (*)(int, const glib_field*, std::size_t, void*);
constexpr int glib_fatal = 1 << 1;        // G_LOG_FLAG_FATAL
constexpr int glib_level_error = 1 << 2;  // G_LOG_LEVEL_ERROR, always fatal
glib_writer default_writer = nullptr;

// What start says when GLib gives up, before GLib's reason.
char failure_text[1024];
std::size_t failure_length = 0;

// GLib's messages as GLib writes them, but for one that would end the
// process with a signal: that one is said with its reason, and start ends
// with 1. Called on any of GLib's threads: it only writes and ends.
int write_or_give_up(int level, const glib_field* fields, std::size_t count, void* data) {
    if ((level & (glib_fatal | glib_level_error)) == 0) {
        return default_writer(level, fields, count, data);
    }
    char line[sizeof failure_text + 1024];
    std::size_t length = failure_length;
    std::memcpy(line, failure_text, length);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            const auto* message = static_cast<const char*>(fields[i].value);
            const std::size_t size = std::min(
                sizeof line - 1 - length,
                fields[i].length < 0 ? std::strlen(message) : static_cast<std::size_t>(fields[i].length));
            std::copy_n(message, size, line + length);
            length += size;
        }
    }
    line[length++] = '\n';
    (void)!write(2, line, length);
    _exit(1);
}

}  // namespace

bool load_gio(gio_api* api) {
    void* library = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    // GLib's own calls, reached through GIO, which needs them.
    void (*set_writer)(glib_writer, void*, void (*)(void*)) = nullptr;
    // The launch with descriptors came with GLib 2.58 (2018).
    const bool bound = bind(library, "g_content_type_guess", &api->guess_type) &&
                       bind(library, "g_app_info_get_default_for_type", &api->default_for_type) &&
                       bind(library, "g_desktop_app_info_new", &api->entry_by_id) &&
                       bind(library, "g_desktop_app_info_new_from_filename", &api->entry_from_file) &&
                       bind(library, "g_app_info_get_id", &api->id_of) &&
                       bind(library, "g_desktop_app_info_get_filename", &api->file_of) &&
                       bind(library, "g_desktop_app_info_get_string", &api->string_of) &&
                       bind(library, "g_desktop_app_info_get_locale_string", &api->locale_string_of) &&
                       bind(library, "g_desktop_app_info_get_boolean", &api->boolean_of) &&
                       bind(library, "g_desktop_app_info_get_is_hidden", &api->is_hidden) &&
                       bind(library, "g_desktop_app_info_launch_uris_as_manager_with_fds", &api->launch) &&
                       bind(library, "g_filename_to_uri", &api->filename_to_uri) &&
                       bind(library, "g_free", &api->free) && bind(library, "g_object_unref", &api->unref) &&
                       bind(library, "g_error_free", &api->error_free) &&
                       bind(library, "g_log_writer_default", &default_writer) &&
                       bind(library, "g_log_set_writer_func", &set_writer);
    if (bound) {
        set_writer(write_or_give_up, nullptr, nullptr);
    }
    return bound;
}

void gio_failure_text(const std::string& text) {
    failure_length = std::min(text.size(), sizeof failure_text);
    std::memcpy(failure_text, text.data(), failure_length);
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

std::string gio_type_of(const gio_api& gio, const std::string& name) {
    char* guessed = gio.guess_type(name.c_str(), nullptr, 0, nullptr);
    std::string type = guessed != nullptr ? guessed : "";
    gio.free(guessed);
    return type;
}

namespace {

// The value of a key of the entry as GIO reads it; "" for none.
std::string text_of(const gio_api& gio, void* application, const char* key, bool translated) {
    char* value = translated ? gio.locale_string_of(application, key) : gio.string_of(application, key);
    std::string text = value != nullptr ? value : "";
    gio.free(value);
    return text;
}

// The entry GIO loaded into application (which is let go of), into entry.
bool take_entry(const gio_api& gio, void* application, desktop_entry* entry) {
    if (application == nullptr) {
        return false;
    }
    const char* id = gio.id_of(application);
    const char* file = gio.file_of(application);
    *entry = {};
    entry->id = id != nullptr ? id : "";
    entry->exec = text_of(gio, application, "Exec", false);
    entry->working_folder = text_of(gio, application, "Path", false);
    entry->terminal = gio.boolean_of(application, "Terminal") != 0;
    entry->activated = gio.boolean_of(application, "DBusActivatable") != 0;
    entry->hidden = gio.is_hidden(application) != 0;
    entry->fields.name = text_of(gio, application, "Name", true);
    entry->fields.icon = icon_of(text_of(gio, application, "Icon", true));
    entry->fields.location = file != nullptr ? file : "";
    gio.unref(application);
    return true;
}

}  // namespace

bool gio_default_entry(const gio_api& gio, const std::string& type, desktop_entry* entry) {
    return take_entry(gio, gio.default_for_type(type.c_str(), 0), entry);
}

bool gio_entry_by_id(const gio_api& gio, const char* id, desktop_entry* entry) {
    return take_entry(gio, gio.entry_by_id(id), entry);
}

gio_launch launch_with_gio(const gio_api& gio, const std::string& entry, const std::string& file, int output,
                           const std::string& stalled) {
    gio_launch result;
    char* uri = gio.filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        result.error = "its name cannot be handed over as a URI";
        return result;
    }
    void* application = gio.entry_from_file(entry.c_str());
    if (application == nullptr) {
        result.error = "GIO cannot load " + entry;
        gio.free(uri);
        return result;
    }
    gio_list uris = {uri, nullptr, nullptr};
    gio_error* error = nullptr;
    int pid = 0;
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto own_session = [](void*) {
        (void)setsid();
        (void)signal(SIGPIPE, SIG_DFL);
    };
    const auto keep_pid = [](void*, int launched, void* data) { *static_cast<int*>(data) = launched; };
    stalled_length = std::min(stalled.size(), sizeof stalled_text);
    std::memcpy(stalled_text, stalled.data(), stalled_length);
    bound_launch(bus_answer_seconds);
    result.launched =
        gio.launch(application, &uris, nullptr, gio_spawn_search_path | gio_spawn_do_not_reap_child,
                   own_session, nullptr, keep_pid, &pid, null_in, output, output, &error) != 0;
    bound_launch(0);
    if (null_in >= 0) {
        (void)close(null_in);
    }
    result.pid = pid;
    if (!result.launched) {
        result.error = error != nullptr ? error->message : "GIO failed";
    }
    if (error != nullptr) {
        gio.error_free(error);
    }
    gio.free(uri);
    gio.unref(application);
    return result;
}
