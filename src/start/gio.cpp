#include "gio.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "desktop_entries.hpp"
#include "launch.hpp"
#include "loaded_library.hpp"

namespace {

// --- Tight limits: GLib aborts the process when it cannot make the
// descriptors or the threads it needs, so they are tried first and a
// shortage is reported as such. "" when there is room.
constexpr int glib_descriptors = 16;
constexpr int glib_threads = 2;

void* idle_thread(void* /*unused*/) {
    return nullptr;
}

}  // namespace

bool load_gio(gio_api* api) {
#if defined(__APPLE__)
    (void)api;
    return false;
#else
    void* library = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    // The launch with descriptors came with GLib 2.58 (2018).
    return bind(library, "g_content_type_guess", &api->content_type_guess) &&
           bind(library, "g_app_info_get_default_for_type", &api->default_for_type) &&
           bind(library, "g_app_info_get_commandline", &api->commandline) &&
           bind(library, "g_filename_to_uri", &api->filename_to_uri) &&
           bind(library, "g_desktop_app_info_get_type", &api->desktop_app_info_type) &&
           bind(library, "g_type_check_instance_is_a", &api->is_a) &&
           bind(library, "g_desktop_app_info_launch_uris_as_manager_with_fds", &api->launch) &&
           bind(library, "g_free", &api->free) && bind(library, "g_object_unref", &api->unref) &&
           bind(library, "g_error_free", &api->error_free);
#endif
}

std::string glib_room_problem() {
    int opened[glib_descriptors];
    int count = 0;
    while (count < glib_descriptors && (opened[count] = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0) {
        ++count;
    }
    for (int i = 0; i < count; ++i) {
        (void)close(opened[i]);
    }
    if (count < glib_descriptors) {
        rlimit limit = {};
        (void)getrlimit(RLIMIT_NOFILE, &limit);
        return "too few file descriptors to start GLib (limit " + std::to_string(limit.rlim_cur) +
               ", ulimit -n)";
    }
    pthread_t threads[glib_threads];
    int started = 0;
    while (started < glib_threads && pthread_create(&threads[started], nullptr, idle_thread, nullptr) == 0) {
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        (void)pthread_join(threads[i], nullptr);
    }
    if (started < glib_threads) {
        return "too few processes allowed to start GLib's threads (ulimit -u)";
    }
    return "";
}

int open_with_gio(const gio_api& gio, const std::string& name, int messages) {
    char* type = gio.content_type_guess(name.c_str(), nullptr, 0, nullptr);
    const std::string content_type = type != nullptr ? type : "application/octet-stream";
    gio.free(type);
    void* application = gio.default_for_type(content_type.c_str(), 0);
    if (application == nullptr) {
        say("no application is registered for " + name + " (" + content_type + ")");
        return 1;
    }
    const char* exec = gio.commandline(application);
    int status = 0;
    if (content_type == "text/csv" && exec != nullptr && open_in_spreadsheet(exec, name, messages, &status)) {
        gio.unref(application);
        return status;
    }
    if (gio.is_a(application, gio.desktop_app_info_type()) == 0) {
        say("cannot open " + name + ": its application is not a desktop entry");
        gio.unref(application);
        return 1;
    }
    // GIO runs the entry as it reads it (field codes, Path, Terminal, D-Bus
    // activation); this process sets the session, the streams and waits
    // out the grace time, as for every other opener.
    char* uri = gio.filename_to_uri(absolute(name).c_str(), nullptr, nullptr);
    gio_list uris = {uri, nullptr, nullptr};
    gio_error* error = nullptr;
    int pid = 0;
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto own_session = [](void*) { (void)setsid(); };
    const auto keep_pid = [](void*, int launched, void* data) { *static_cast<int*>(data) = launched; };
    const int launched =
        gio.launch(application, &uris, nullptr, gio_spawn_search_path | gio_spawn_do_not_reap_child,
                   own_session, nullptr, keep_pid, &pid, null_in, messages, messages, &error);
    if (null_in >= 0) {
        (void)close(null_in);
    }
    if (launched == 0) {
        say("cannot open " + name + ": " + (error != nullptr ? error->message : "GIO failed"));
        take_messages(messages);
        status = 1;
    } else if (pid > 0) {
        std::vector<std::string> words;
        const bool parsed = exec != nullptr && parse_desktop_exec(exec, &words);
        status = wait_for_early_failure(pid, messages, parsed ? words[0] : "the application", name);
    }
    // A D-Bus activated application has no process here to wait for.
    if (error != nullptr) {
        gio.error_free(error);
    }
    gio.free(uri);
    gio.unref(application);
    return status;
}
