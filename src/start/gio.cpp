#include "gio.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "exec_line.hpp"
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
           bind(library, "g_error_free", &api->error_free) &&
           bind(library, "g_shell_parse_argv", &api->shell_parse_argv) &&
           bind(library, "g_strfreev", &api->strfreev) &&
           bind(library, "g_desktop_app_info_new", &api->desktop_app_info_new) &&
           bind(library, "g_app_info_get_name", &api->get_name) &&
           bind(library, "g_desktop_app_info_get_filename", &api->get_filename) &&
           bind(library, "g_app_info_get_icon", &api->get_icon) &&
           bind(library, "g_icon_to_string", &api->icon_to_string);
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
        // Both a process limit and an address space limit refuse a thread
        // with EAGAIN; room for a thread's stack tells which.
        rlimit stack = {};
        const std::size_t stack_bytes =
            getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                ? static_cast<std::size_t>(stack.rlim_cur)
                : std::size_t{8} << 20;
        void* room = mmap(nullptr, stack_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) {
            rlimit memory = {};
            (void)getrlimit(RLIMIT_AS, &memory);
            return "too little memory allowed to start GLib's threads (limit " +
                   std::to_string(memory.rlim_cur / 1024) + " KiB, ulimit -v)";
        }
        (void)munmap(room, stack_bytes);
        return "too few processes allowed to start GLib's threads (ulimit -u)";
    }
    return "";
}

namespace {

// The command of the GIO application app for file, as GIO turns its entry
// into words; false when it has none that splits.
bool command_of(const gio_api& gio, void* app, const std::string& file, std::vector<std::string>* words) {
    words->clear();
    const char* exec = gio.commandline(app);
    if (exec == nullptr || gio.is_a(app, gio.desktop_app_info_type()) == 0) {
        return false;
    }
    entry_fields fields;
    const char* name = gio.get_name(app);
    fields.name = name != nullptr ? name : "";
    const char* location = gio.get_filename(app);
    fields.location = location != nullptr ? location : "";
    void* icon = gio.get_icon(app);
    if (icon != nullptr) {
        char* text = gio.icon_to_string(icon);
        fields.icon = text != nullptr ? text : "";
        gio.free(text);
    }
    const std::string line = expand_exec(exec, fields, file);
    char** argv = nullptr;
    int count = 0;
    gio_error* error = nullptr;
    if (gio.shell_parse_argv(line.c_str(), &count, &argv, &error) == 0) {
        if (error != nullptr) {
            gio.error_free(error);
        }
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words->emplace_back(argv[i]);
    }
    gio.strfreev(argv);
    return !words->empty();
}

}  // namespace

bool gio_default_command(const gio_api& gio, const std::string& name, const std::string& file,
                         std::string* type, std::vector<std::string>* words, std::string* problem) {
    char* guessed = gio.content_type_guess(name.c_str(), nullptr, 0, nullptr);
    *type = guessed != nullptr ? guessed : "application/octet-stream";
    gio.free(guessed);
    void* app = gio.default_for_type(type->c_str(), 0);
    if (app == nullptr) {
        *problem = "no application is registered for " + name + " (" + *type + ")";
        return false;
    }
    const bool found = command_of(gio, app, file, words);
    if (!found) {
        *problem = "cannot open " + name + ": its application is not a desktop entry";
    }
    gio.unref(app);
    return found;
}

bool gio_entry_command(const gio_api& gio, const std::string& id, const std::string& file,
                       std::vector<std::string>* words) {
    void* app = gio.desktop_app_info_new(id.c_str());
    if (app == nullptr) {
        return false;
    }
    const bool found = command_of(gio, app, file, words);
    gio.unref(app);
    return found;
}

int launch_with_gio(const gio_api& gio, const std::string& name, const std::string& file, int messages) {
    char* type = gio.content_type_guess(name.c_str(), nullptr, 0, nullptr);
    void* application = gio.default_for_type(type != nullptr ? type : "application/octet-stream", 0);
    gio.free(type);
    if (application == nullptr || gio.is_a(application, gio.desktop_app_info_type()) == 0) {
        say("cannot open " + name + ": its application is not a desktop entry");
        if (application != nullptr) {
            gio.unref(application);
        }
        return 1;
    }
    std::vector<std::string> words;
    const bool parsed = command_of(gio, application, file, &words);
    // GIO runs the entry as it reads it (field codes, Path, Terminal, D-Bus
    // activation); this process sets the session, the streams and waits
    // out the grace time, as for every other opener.
    char* uri = gio.filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        say("cannot open " + name + ": its name cannot be handed over as a URI");
        gio.unref(application);
        return 1;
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
    // Everything GIO reads to find the application is read by now.
    take_watch watch = watch_for_take(file, "");
    const int launched =
        gio.launch(application, &uris, nullptr, gio_spawn_search_path | gio_spawn_do_not_reap_child,
                   own_session, nullptr, keep_pid, &pid, null_in, messages, messages, &error);
    if (null_in >= 0) {
        (void)close(null_in);
    }
    int status = 0;
    if (launched == 0) {
        say("cannot open " + name + ": " + (error != nullptr ? error->message : "GIO failed"));
        take_messages(messages);
        status = 1;
    } else if (pid > 0) {
        status = wait_for_early_failure(pid, messages, parsed ? words[0] : "the application", name, watch);
    }
    end_watch(&watch);
    // A D-Bus activated application has no process here to wait for.
    if (error != nullptr) {
        gio.error_free(error);
    }
    gio.free(uri);
    gio.unref(application);
    return status;
}
