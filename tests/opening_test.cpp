// The opening step: what the tool hands to start, and how start's status
// becomes the tool's. First with stand-ins, then with the start command
// that ships with the tool against the desktop's real openers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calendar_file.hpp"
#include "needs.hpp"
#include "openers.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "test_users.hpp"
#include "wayland_compositor.hpp"

namespace {

std::string april_2003() {
    return reference_sheet(2003, 4);
}

class StandInStart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder();
        // The tool alone, so that the start of the build tree is not found.
        std::filesystem::create_directory(folder + "/tool");
        std::filesystem::create_directory(folder + "/bin");
        std::filesystem::create_directory(folder + "/run");
        std::filesystem::copy_file(RURURID_EXE, folder + "/tool/rururid");
    }
    void TearDown() override { remove_tree(folder); }

    // rururid 2003 4 with the stand-in start on PATH, behind a caller's
    // shell set-up (closed streams, ignored signals) of before.
    process_result run_behind(const std::string& before) {
        process_request request;
        request.program = "sh";
        request.arguments = {"sh",   "-c", before + " exec \"$@\"", "sh", folder + "/tool/rururid",
                             "2003", "4"};
        request.folder = folder + "/run";
        request.set_env = {"PATH=" + folder + "/bin:" + tools_path()};
        return run_process(request);
    }

    process_result run_with(const std::string& path) {
        process_request request;
        request.program = folder + "/tool/rururid";
        request.arguments = {"rururid", "2003", "4"};
        request.folder = folder + "/run";
        request.set_env = {"PATH=" + path};
        return run_process(request);
    }

    std::string folder;
};

TEST_F(StandInStart, ToolEndsWithStartsStatus) {
    const struct {
        const char* ending;  // how the stand-in ends
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 42", 42},
        {"exit 127", 127},  // its low byte would be 0 in a raw wait status
        {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        std::filesystem::remove(folder + "/run/" RURURID_CALENDAR_FILE);
        const std::string record = folder + "/record";
        // Records what it was given, where it ran and what the file held.
        std::string script = "#!/bin/sh\n";
        script += "{ echo \"$#:$1\"; pwd; } > '" + record + ".args'\n";
        script += "cp " RURURID_CALENDAR_FILE " '" + record + ".sheet'\n";
        script += std::string(c.ending) + "\n";
        write_file(folder + "/bin/start", script, true);
        const process_result result = run_with(folder + "/bin:" + tools_path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(record + ".args"), "1:" RURURID_CALENDAR_FILE "\n" + folder + "/run\n");
        EXPECT_EQ(read_file(record + ".sheet"), april_2003());
    }
}

// A caller that closed standard input, output and error: what the tool
// starts still finds them open, so that nothing it opens takes their numbers.
TEST_F(StandInStart, StartFindsItsStandardStreamsOpenWhenTheCallerClosedThem) {
    const std::string record = folder + "/record";
    write_file(folder + "/bin/start",
               "#!/bin/sh\nfor fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && echo open || echo closed; done > '" +
                   record + "'\n",
               true);
    const process_result result = run_behind("exec <&- >&- 2>&-;");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(record), "open\nopen\nopen\n");
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
}

TEST_F(StandInStart, NoStartAnywhereEndsWith127AfterWritingTheSheet) {
    const process_result result = run_with("/usr/bin:/bin");
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("start"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
}

// A folder whose name holds PATH's separator cannot be put on PATH as it
// is: "x:" would add an empty entry (the current folder), "co:lon" the
// relative "lon", ":y" the relative "y". The tool still runs its own start,
// never one of the traps in the current folder.
TEST_F(StandInStart, FolderNamesWithAColonStillFindTheirOwnStart) {
    const std::string trap_record = folder + "/trap";
    for (const char* trap : {"/run/start", "/run/lon/start", "/run/y/start"}) {
        std::filesystem::create_directories(std::filesystem::path(folder + trap).parent_path());
        write_file(folder + trap, "#!/bin/sh\necho " + std::string(trap) + " >> '" + trap_record + "'\n",
                   true);
    }
    // The tool's own start, without GIO, hands the sheet to xdg-open: a
    // stand-in that records the PATH it was given.
    const std::string record = folder + "/record";
    write_file(folder + "/bin/xdg-open", "#!/bin/sh\necho \"$PATH\" > '" + record + "'\n", true);
    const int display = start_compositor(folder + "/wayland-test");
    const std::string user_path = folder + "/bin:" + tools_path();
    for (const std::string name : {"x:", "co:lon", ":y"}) {
        SCOPED_TRACE(name);
        const std::string tool_folder = folder + "/" + name;
        std::filesystem::create_directory(tool_folder);
        std::filesystem::copy_file(RURURID_EXE, tool_folder + "/rururid");
        std::filesystem::copy_file(START_COMMAND, tool_folder + "/start");
        std::filesystem::remove(record);
        process_request request;
        request.program = "../" + name + "/rururid";
        request.arguments = {"rururid", "2003", "4"};
        request.folder = folder + "/run";
        // A desktop with no application of its own for .csv.
        request.set_env = {"PATH=" + user_path,
                           "WAYLAND_DISPLAY=" + folder + "/wayland-test",
                           "HOME=" + folder,
                           "XDG_CONFIG_HOME=" + folder + "/none",
                           "XDG_DATA_HOME=" + folder + "/none",
                           "XDG_DATA_DIRS=" + folder + "/none"};
        const process_result result = run_process(without_gio(request));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(file_exists(trap_record)) << read_file(trap_record);
        // The opener and the application see the caller's PATH as it was.
        EXPECT_EQ(read_file(record), user_path + "\n");
    }
    stop_compositor(display);
}

// Signal settings a caller leaves (some supervisors ignore SIGCHLD and
// SIGPIPE) reach neither the status nor what the tool starts.
TEST_F(StandInStart, IgnoredSignalsOfTheCallerDoNotReachStartOrTheStatus) {
    const std::string record = folder + "/record";
    write_file(folder + "/bin/start",
               "#!/bin/sh\ngrep '^SigIgn:' /proc/self/status > '" + record + "'\nexit 7\n", true);
    const process_result result = run_behind("trap '' CHLD PIPE;");
    EXPECT_EQ(result.status, 7) << result.err;
    const std::string line = read_file(record);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0U) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << line;
    EXPECT_EQ(ignored & (1ULL << (SIGCHLD - 1)), 0U) << line;
}

// The start command that ships with the tool, reached from the build tree
// and from an installed copy, against the desktop's real openers. The
// desktop is a throwaway one: its own configuration and data folders, the
// system's MIME database and no application but the test's.
enum class layout : unsigned char { build_tree, installed };

void PrintTo(layout where, std::ostream* out) {
    *out << (where == layout::build_tree ? "build tree" : "installed");
}

class RealStart : public ::testing::TestWithParam<layout> {
protected:
    void SetUp() override {
        SKIP_IF_MISSING(missing(need::desktop));
        folder = make_temp_folder();
        for (const char* sub : {"/config", "/data/applications", "/dirs", "/run", "/apps", "/runtime"}) {
            std::filesystem::create_directories(folder + sub);
        }
        // A display to open on: a socket where a Wayland compositor has one,
        // in a runtime folder as the user's session has it.
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        compositor = start_compositor(folder + "/runtime/wayland-test");
        std::filesystem::create_directory_symlink("/usr/share/mime", folder + "/dirs/mime");
        tool = RURURID_EXE;
        if (GetParam() == layout::installed) {
            process_request install;
            install.program = CMAKE_COMMAND;
            install.arguments = {"cmake", "--install", BUILD_DIR, "--prefix", folder + "/prefix"};
            const process_result result = run_process(install);
            ASSERT_EQ(result.status, 0) << result.out << result.err;
            tool = folder + "/prefix/bin/rururid";
            ASSERT_TRUE(file_exists(folder + "/prefix/libexec/rururid/start"));
            ASSERT_FALSE(file_exists(folder + "/prefix/bin/start"));
        }
    }
    void TearDown() override {
        // What the test started itself, by id, however it ended.
        for (const int pid : background) {
            stop_background(pid);
        }
        stop_compositor(compositor);
        for (const int fd : background_fds) {
            close(fd);
        }
        // An application still open is ended, but only while the pid is
        // still that application's and not a number used again.
        const std::string pid = read_file(folder + "/apps/pid");
        if (!pid.empty()) {
            const auto number = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
            const std::string command = read_file("/proc/" + std::to_string(number) + "/cmdline");
            if (command.find(folder + "/apps/") != std::string::npos) {
                kill(number, SIGKILL);
            }
        }
        remove_tree(folder);
    }

    // Who launches an application's entry: start itself, or GIO, for an
    // entry that D-Bus activates (under an id that D-Bus takes), which GIO
    // runs as any other where there is no session bus; without GIO that is
    // left to the opener commands.
    enum class launcher : unsigned char { start, gio };

    // An application that records its arguments and working folder, then
    // runs tail (a shell fragment), registered for mime_type.
    void register_application(const std::string& name, const std::string& mime_type,
                              const std::string& tail = "", launcher by = launcher::start) {
        const std::string program = folder + "/apps/" + name;
        register_program(name, mime_type, program, by);
        write_file(program,
                   "#!/bin/sh\n"
                   "echo $$ > '" +
                       folder +
                       "/apps/pid'\n"
                       "{ echo " +
                       name + "; pwd; for a; do echo \"$a\"; done; } > '" + folder +
                       "/apps/record.tmp'\n"
                       "mv '" +
                       folder + "/apps/record.tmp' '" + folder + "/apps/record'\n" + tail + "\n",
                   true);
    }

    // A desktop entry called name that runs program, the default for mime_type.
    void register_program(const std::string& name, const std::string& mime_type, const std::string& program,
                          launcher by = launcher::start) {
        const std::string id = (by == launcher::gio ? "org.example." + name : name) + ".desktop";
        write_file(folder + "/data/applications/" + id,
                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + program +
                       " %f\nMimeType=" + mime_type + ";\n" +
                       (by == launcher::gio ? "DBusActivatable=true\n" : ""));
        for (std::size_t begin = 0; begin < mime_type.size();) {
            std::size_t end = std::min(mime_type.find(';', begin), mime_type.size());
            defaults += mime_type.substr(begin, end - begin) + "=" + id + "\n";
            begin = end + 1;
        }
        write_file(folder + "/config/mimeapps.list", "[Default Applications]\n" + defaults);
    }

    // A desktop entry id with the command exec, for .csv files, the default
    // one when made_default.
    void register_entry(const std::string& id, const std::string& exec, bool made_default) {
        write_file(folder + "/data/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id +
                                                            "\nExec=" + exec + "\nMimeType=text/csv;\n");
        if (made_default) {
            defaults += "text/csv=" + id + "\n";
            write_file(folder + "/config/mimeapps.list", "[Default Applications]\n" + defaults);
        }
    }

    // A program at path (under this test's folder) that records its name
    // and arguments in apps/record and ends at once, with shell built-ins
    // alone, so that it runs on any PATH.
    void write_recorder(const std::string& path, const std::string& name, const std::string& tail = "") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path,
                   "#!/bin/sh\n{ echo " + name + "; for a; do echo \"$a\"; done; } > '" + folder +
                       "/apps/record'\n" + tail + "\n",
                   true);
    }

    // The openers as a person has them: GIO, or without it kde-open or
    // xdg-open (stand-ins that note a call), with xdg-mime, which tells
    // which entry an opener would run.
    struct opener_case {
        const char* name;
        bool gio;
    };
    static constexpr opener_case openers[] = {{"GIO", true}, {"kde-open", false}, {"xdg-open", false}};

    process_result run_with_opener(const opener_case& which) {
        std::filesystem::create_directories(folder + "/bin");
        std::filesystem::remove(folder + "/bin/kde-open");
        std::filesystem::remove(folder + "/bin/xdg-open");
        std::string path = tools_path();
        if (!which.gio) {
            write_file(folder + "/bin/" + which.name, "#!/bin/sh\necho \"$@\" > '" + folder + "/opener'\n",
                       true);
            path = folder + "/bin:" + tools_path();
        }
        return run_rururid({"PATH=" + path}, which.gio);
    }

    process_result run_rururid(const std::vector<std::string>& env = {}, bool gio = true) {
        const process_request request = rururid_request(env);
        return run_process(gio ? request : without_gio(request));
    }

    // The entry id that command (gio mime, xdg-mime query default) names
    // as the default on this test's desktop, "" for none.
    std::string default_named_by(const std::vector<std::string>& command) const {
        process_request ask = rururid_request();
        ask.program = command[0];
        ask.arguments = command;
        std::string answer = run_process(ask).out;
        answer.erase(std::min(answer.find('\n'), answer.size()));
        const std::size_t colon = answer.rfind(": ");
        return colon != std::string::npos ? answer.substr(colon + 2) : answer;
    }

    // rururid 2003 4 on this test's desktop, with env over its settings.
    process_request rururid_request(const std::vector<std::string>& env = {}) const {
        process_request request;
        request.program = tool;
        request.arguments = {"rururid", "2003", "4"};
        request.folder = folder + "/run";
        request.set_env = {"XDG_CONFIG_HOME=" + folder + "/config", "XDG_DATA_HOME=" + folder + "/data",
                           "XDG_DATA_DIRS=" + folder + "/dirs",     "XDG_RUNTIME_DIR=" + folder + "/runtime",
                           "WAYLAND_DISPLAY=wayland-test",          "PATH=" + tools_path()};
        request.unset_env = {"DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"};
        for (const auto& e : env) {
            request.set_env.push_back(e);
        }
        request.timeout_seconds = 25;
        return request;
    }

    // The same run with room for descriptors of the numbers 0 to
    // descriptors - 1 (prlimit), none of them inherited but the standard
    // streams, whatever the test was started with.
    static process_request with_descriptors(const process_request& request, int descriptors) {
        process_request limited = request;
        limited.program = "bash";
        limited.arguments = {"bash",
                             "-c",
                             "for ((fd = 3; fd < 256; fd++)); do eval \"exec $fd>&-\"; done; exec \"$@\"",
                             "bash",
                             "prlimit",
                             "--nofile=" + std::to_string(descriptors),
                             request.program};
        limited.arguments.insert(limited.arguments.end(), request.arguments.begin() + 1,
                                 request.arguments.end());
        return limited;
    }

    // A user whose processes are the run's alone, anywhere on the machine,
    // who may enter the test's folders; the display's runtime folder is that
    // user's own, as a session has it. The build tree's programs are copied
    // side by side into the test's folder, unlike a build tree under root's
    // home open to that user.
    uid_t hand_the_desktop_to_another_user() {
        std::filesystem::remove(folder + "/run/" RURURID_CALENDAR_FILE);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        std::filesystem::permissions(folder + "/run", std::filesystem::perms::all);
        if (GetParam() == layout::build_tree) {
            std::filesystem::create_directory(folder + "/tree");
            for (const auto& [from, to] :
                 {std::pair{RURURID_EXE, "/tree/rururid"}, {START_COMMAND, "/tree/start"}}) {
                std::filesystem::copy_file(from, folder + to,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            tool = folder + "/tree/rururid";
        }
        const uid_t user = unused_uid();
        EXPECT_EQ(chown((folder + "/runtime").c_str(), user, user_uid), 0);
        chmod((folder + "/runtime/wayland-test").c_str(), 0777);
        return user;
    }

    // The tool's run as that user, allowed that many processes.
    process_request as_user_with_processes(uid_t user, int processes) {
        process_request request = rururid_request();
        request.arguments.insert(
            request.arguments.begin(),
            {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user_uid),
             "--clear-groups", "prlimit", "--nproc=" + std::to_string(processes)});
        request.arguments[6] = request.program;
        request.program = "setpriv";
        return request;
    }

    // Processes that this test's desktop started and left running.
    std::vector<int> left_running() { return processes_with_env("XDG_CONFIG_HOME=" + folder + "/config"); }

    int compositor = -1;              // the display's
    std::vector<int> background;      // servers the test started
    std::vector<int> background_fds;  // sockets it listens on
    std::string folder;
    std::string tool;
    std::string defaults;
};

TEST_P(RealStart, OpensTheSheetWithTheCsvApplication) {
    register_application("plain-text-editor", "text/plain");
    register_application("spreadsheet", "text/csv");
    const process_result result = run_rururid();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(wait_for_file(folder + "/apps/record"),
              "spreadsheet\n" + folder + "/run\n" + folder + "/run/" RURURID_CALENDAR_FILE "\n");
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
}

// rururid-print's page, through the same start, with GIO and without:
// the application for PDF files gets it; nolt.csv is not made.
TEST_P(RealStart, OpensThePageWithThePdfApplication) {
    register_application("spreadsheet", "text/csv");
    register_application("viewer", "application/pdf");
    const std::string print = tool.substr(0, tool.rfind('/')) + "/rururid-print";
    for (const bool gio : {true, false}) {
        SCOPED_TRACE(gio ? "GIO" : "without GIO");
        std::filesystem::remove(folder + "/apps/record");
        process_request request = rururid_request({"PAPERSIZE=a4"});
        request.program = print;
        request.arguments[0] = "rururid-print";
        const process_result result = run_process(gio ? request : without_gio(request));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(wait_for_file(folder + "/apps/record"),
                  "viewer\n" + folder + "/run\n" + folder + "/run/" RURURID_PAGE_FILE "\n");
        EXPECT_EQ(read_file(folder + "/run/" RURURID_PAGE_FILE).compare(0, 9, "%PDF-1.4\n"), 0);
        EXPECT_FALSE(file_exists(folder + "/run/" RURURID_CALENDAR_FILE));
    }
}

// Its temporary folder only holds start's note of the opener's messages.
TEST_P(RealStart, AnUnusableTmpdirStillOpensTheSheet) {
    // text/plain too: xdg-open without the mimetype command judges by
    // content. GIO's launch, or without GIO xdg-open's.
    register_application("spreadsheet", "text/csv;text/plain", "", launcher::gio);
    for (const bool gio : {true, false}) {
        SCOPED_TRACE(gio ? "GIO" : "xdg-open");
        std::filesystem::remove(folder + "/apps/record");
        const process_result result = run_rururid({"TMPDIR=/nonexistent"}, gio);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(wait_for_file(folder + "/apps/record"), "");
    }
}

TEST_P(RealStart, ReturnsWhileTheApplicationStaysOpen) {
    register_application("spreadsheet", "text/csv", "echo on its output; echo on its errors >&2; sleep 30");
    // Standard output and error are pipes, read to their end: an
    // application holding either would keep this waiting for 30 seconds.
    const process_result result = run_rururid();
    EXPECT_FALSE(result.timed_out);
    EXPECT_LT(result.seconds, 15.0);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(wait_for_file(folder + "/apps/record"), "");
}

TEST_P(RealStart, NoApplicationForCsvIsReported) {
    const process_result result = run_rururid();
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(RURURID_CALENDAR_FILE), std::string::npos) << result.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
}

TEST_P(RealStart, NoDisplayOrADeadOneIsReported) {
    SKIP_IF_MISSING(missing(need::root));
    register_application("spreadsheet", "text/csv");
    const struct {
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        {{"WAYLAND_DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"WAYLAND_DISPLAY=", "DISPLAY=:7391"},
         "DISPLAY=:7391 names no running X server (nothing listens on /tmp/.X11-unix/X7391)"},
        {{"WAYLAND_DISPLAY=", "DISPLAY=unix:7391.0"}, "DISPLAY=unix:7391.0 names no running X server"},
        {{"WAYLAND_DISPLAY=wayland-gone"}, "WAYLAND_DISPLAY=wayland-gone names no running compositor"},
        {{"WAYLAND_DISPLAY=" + folder + "/nothing"}, "nothing listens on " + folder + "/nothing"},
        // A socket counts only in a folder of the user's own with mode
        // 0700, as XDG_RUNTIME_DIR must be: not another user's, not one
        // open to all as X's, and it must be a socket.
        {{"WAYLAND_DISPLAY=wayland-1", "XDG_RUNTIME_DIR=" + folder + "/theirs"},
         "(" + folder + "/theirs is not this user's own folder with mode 0700)"},
        {{"WAYLAND_DISPLAY=" + folder + "/x11/X0"}, "(" + folder + "/x11 is not this user's own folder"},
        {{"WAYLAND_DISPLAY=plain"}, "(" + folder + "/runtime/plain is no socket)"},
        // A socket that accepts and never answers is no compositor.
        {{"WAYLAND_DISPLAY=silent"},
         "WAYLAND_DISPLAY=silent names no running compositor (nothing answers on " + folder +
             "/runtime/silent within 3 seconds)"},
        // An X authority that would keep the X library waiting or reading.
        {{"WAYLAND_DISPLAY=", "DISPLAY=:7391", "XAUTHORITY=" + folder + "/fifo"},
         "XAUTHORITY=" + folder + "/fifo is not a regular file"},
        // What the message quotes is shown, not obeyed by the terminal.
        {{"WAYLAND_DISPLAY=", "DISPLAY=\x1b[2J:7391"},
         "DISPLAY=\\x1b[2J:7391 cannot be reached or refuses this user"},
    };
    std::filesystem::create_directories(folder + "/theirs");
    ASSERT_EQ(chown((folder + "/theirs").c_str(), stranger_uid, stranger_uid), 0);
    const int theirs = listen_on_socket(folder + "/theirs/wayland-1");
    std::filesystem::create_directories(folder + "/x11");
    ASSERT_EQ(chmod((folder + "/x11").c_str(), 01777), 0);
    const int x11 = listen_on_socket(folder + "/x11/X0");
    write_file(folder + "/runtime/plain", "");
    const int silent = listen_on_socket(folder + "/runtime/silent");
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    background_fds = {theirs, x11, silent};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const process_result result = run_rururid(c.env);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("start: no display to open " RURURID_CALENDAR_FILE " on: "),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(file_exists(folder + "/apps/record"));
        EXPECT_EQ(left_running(), std::vector<int>{});
        EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
    }
}

// LibreOffice however it is installed gets the import options, through
// every opener; each launcher stand-in records what it was given.
TEST_P(RealStart, LibreOfficeGetsTheImportOptionsHoweverItIsInstalled) {
    const std::string sheet = folder + "/run/" RURURID_CALENDAR_FILE;
    const std::string filter = "--infilter=CSV:44,34,64,1";
    const struct {
        const char* form;
        std::string program;  // the launcher stand-in
        std::string exec;
        std::string recorded;
    } forms[] = {
        {"Debian's package", folder + "/apps/libreoffice7.4", folder + "/apps/libreoffice7.4 --calc %U",
         "libreoffice\n--calc\n" + filter + "\n" + sheet + "\n"},
        {"Flatpak", folder + "/apps/flatpak",
         folder + "/apps/flatpak run --branch=stable --arch=x86_64 --command=libreoffice --file-forwarding "
                  "org.libreoffice.LibreOffice --calc @@u %U @@",
         "libreoffice\nrun\n--branch=stable\n--arch=x86_64\n--command=libreoffice\n--file-forwarding\n"
         "org.libreoffice.LibreOffice\n" +
             filter + "\n--calc\n@@u\n" + sheet + "\n@@\n"},
        {"Snap", folder + "/apps/snap/bin/libreoffice.calc",
         "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/libreoffice_calc.desktop " + folder +
             "/apps/snap/bin/libreoffice.calc %U",
         "libreoffice\n" + filter + "\n" + sheet + "\n"},
        {"Snap without env", folder + "/apps/snap/bin/libreoffice.calc",
         folder + "/apps/snap/bin/libreoffice.calc %U", "libreoffice\n" + filter + "\n" + sheet + "\n"},
    };
    for (const auto& form : forms) {
        write_recorder(form.program, "libreoffice");
        register_entry("libreoffice-calc.desktop", form.exec, true);
        for (const auto& which : openers) {
            SCOPED_TRACE(std::string(form.form) + " through " + which.name);
            std::filesystem::remove(folder + "/apps/record");
            std::filesystem::remove(folder + "/opener");
            const process_result result = run_with_opener(which);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(wait_for_file(folder + "/apps/record"), form.recorded);
            EXPECT_FALSE(file_exists(folder + "/opener")) << read_file(folder + "/opener");
        }
        defaults.clear();
    }
}

// The desktop as GIO reads it, on every path: for each way of writing the
// entry and the association, real GIO's own launch (gio open) sets the
// reference, and start, with GIO, and without it where xdg-mime names the
// same entry, hands LibreOffice the same words with the import options
// before the sheet.
TEST_P(RealStart, EntriesAndAssociationsReadAsGioReadsThem) {
    const std::string app = folder + "/apps/libreoffice";
    const std::string sheet = folder + "/run/" RURURID_CALENDAR_FILE;
    write_recorder(app, "libreoffice");
    // What an entry that GIO passes over would run: the record tells.
    const std::string other = folder + "/apps/other";
    write_recorder(other, "other");
    const std::string entry = "[Desktop Entry]\nType=Application\nName=";
    const struct {
        const char* form;
        std::string entry;  // LibreOffice Calc's, after [Desktop Entry]
        std::string associations;
        std::vector<std::pair<std::string, std::string>> more;  // other entries, by their file's name
    } forms[] = {
        {"spaces around =",
         "Name = Calc\nExec = " + app + " --calc %U\n",
         "text/csv=libreoffice-calc.desktop",
         {}},
        {"a quoted word",
         "Name=Calc\nExec=" + app + " '--calc' \"--view\" %U\n",
         "text/csv=libreoffice-calc.desktop",
         {}},
        {"the file inside a word",
         "Name=Calc\nExec=" + app + " file://%f\n",
         "text/csv=libreoffice-calc.desktop",
         {}},
        {"escapes",
         "Name=Calc\nExec=" + app + " \"\\\\$HOME\" a\\sb %f\n",
         "text/csv=libreoffice-calc.desktop",
         {}},
        {"field codes",
         "Name=Calc Name\nIcon=calc\nExec=" + app + " %c %k %i %f %% %d %n\n",
         "text/csv=libreoffice-calc.desktop",
         {}},
        {"no field code", "Name=Calc\nExec=" + app + " --calc\n", "text/csv=libreoffice-calc.desktop", {}},
        {"an alias of text/csv",
         "Name=Calc\nExec=" + app + " %U\n",
         "text/x-comma-separated-values=libreoffice-calc.desktop",
         {}},
        {"the parent type", "Name=Calc\nExec=" + app + " %U\n", "text/plain=libreoffice-calc.desktop", {}},
        {"a key given twice",
         "Name=Calc\nExec=/bin/false\nExec=" + app + " %U\n",
         "text/csv=other.desktop\ntext/csv=libreoffice-calc.desktop",
         {}},
        // The entries that GIO does not load, and the next one taken.
        {"a TryExec that names no program",
         "Name=Calc\nExec=" + app + " %U\n",
         "text/csv=first.desktop;libreoffice-calc.desktop;",
         {{"first.desktop", entry + "First\nTryExec=/nonexistent/first\nExec=" + other + " %f\n"}}},
        {"an entry that is a link",
         "Name=Calc\nExec=" + app + " %U\n",
         "text/csv=first.desktop;libreoffice-calc.desktop;",
         {{"first.desktop",
           "[Desktop Entry]\nType=Link\nName=First\nURL=file:///\nExec=" + other + " %f\n"}}},
        {"a command whose program is missing",
         "Name=Calc\nExec=/nonexistent/soffice %U\n",
         "text/csv=libreoffice-calc.desktop;org.libreoffice.LibreOffice.calc.desktop;",
         {{"org.libreoffice.LibreOffice.calc.desktop", entry + "Calc\nExec=" + app + " --calc %U\n"}}},
        // Hidden and NoDisplay keep a default that GIO loads.
        {"a hidden entry",
         "Name=Calc\nExec=" + app + " %U\nHidden=true\n",
         "text/csv=libreoffice-calc.desktop;other.desktop;",
         {}},
        {"an entry not displayed",
         "Name=Calc\nExec=" + app + " %U\nNoDisplay=true\n",
         "text/csv=libreoffice-calc.desktop;other.desktop;",
         {}},
        {"an entry in a subfolder",
         "Name=Calc\nExec=/bin/false %U\n",
         "text/csv=kde4-calc.desktop;",
         {{"kde4/calc.desktop", entry + "Calc\nExec=" + app + " --calc %U\n"}}},
        {"blanks around a list's item",
         "Name=Calc\nExec=" + app + " %U\n",
         "text/csv=other.desktop ;libreoffice-calc.desktop",
         {}},
    };
    write_file(folder + "/data/applications/other.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=" + other + " %f\nMimeType=text/csv;\n");
    std::filesystem::create_directories(folder + "/data/applications/kde4");
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        write_file(folder + "/data/applications/libreoffice-calc.desktop",
                   "[Desktop Entry]\nType=Application\n" + form.entry + "MimeType=text/csv;text/plain;\n");
        for (const auto& [name, text] : form.more) {
            write_file(folder + "/data/applications/" + name, text);
        }
        write_file(folder + "/config/mimeapps.list", "[Default Applications]\n" + form.associations + "\n");
        std::filesystem::remove(folder + "/apps/record");
        write_file(sheet, april_2003());
        process_request gio = rururid_request();
        gio.program = "gio";
        gio.arguments = {"gio", "open", sheet};
        const process_result opened = run_process(gio);
        ASSERT_EQ(opened.status, 0) << opened.err;
        std::string expected = wait_for_file(folder + "/apps/record");
        ASSERT_NE(expected, "");
        const std::size_t at = expected.find(sheet);
        const std::size_t line = at == std::string::npos ? expected.size() : expected.rfind('\n', at) + 1;
        expected.insert(line, "--infilter=CSV:44,34,64,1\n");
        // Without GIO, xdg-mime names the entry: compared where it names
        // the one GIO chose.
        const bool openers_agree = default_named_by({"xdg-mime", "query", "default", "text/csv"}) ==
                                   default_named_by({"gio", "mime", "text/csv"});
        for (const auto& which : openers) {
            SCOPED_TRACE(which.name);
            if (!which.gio && !openers_agree) {
                continue;
            }
            std::filesystem::remove(folder + "/apps/record");
            std::filesystem::remove(folder + "/opener");
            const process_result result = run_with_opener(which);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(wait_for_file(folder + "/apps/record"), expected);
            EXPECT_FALSE(file_exists(folder + "/opener")) << read_file(folder + "/opener");
        }
        for (const auto& [name, text] : form.more) {
            std::filesystem::remove(folder + "/data/applications/" + name);
        }
    }
}

// A text editor that takes a character set is told the sheet's.
TEST_P(RealStart, ATextEditorIsToldTheSheetsCharacterSet) {
    write_recorder(folder + "/apps/mousepad", "mousepad");
    register_entry("org.xfce.mousepad.desktop", folder + "/apps/mousepad %U", true);
    for (const auto& which : openers) {
        SCOPED_TRACE(which.name);
        std::filesystem::remove(folder + "/apps/record");
        const process_result result = run_with_opener(which);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(wait_for_file(folder + "/apps/record"),
                  "mousepad\n--encoding=SHIFT_JIS\n" + folder + "/run/" RURURID_CALENDAR_FILE "\n");
    }
}

// A working folder deeper than a path may be long: the application still
// gets the sheet, by the name relative to the folder it inherits.
TEST_P(RealStart, AWorkingFolderDeeperThanAPathMayBeStillHandsOverTheSheet) {
    register_application("spreadsheet", "text/csv");
    write_recorder(folder + "/apps/soffice", "soffice");
    const std::string step(200, 'd');
    for (const bool libreoffice : {false, true}) {
        if (libreoffice) {
            register_entry("libreoffice-calc.desktop", folder + "/apps/soffice --calc %U", true);
        }
        // Without GIO the openers judge, and xdg-mime cannot tell a file's
        // type where its full name is too long: LibreOffice goes to
        // xdg-open as any application does.
        for (const bool gio : {true, false}) {
            if (libreoffice && !gio) {
                continue;
            }
            SCOPED_TRACE(std::string(libreoffice ? "LibreOffice" : "an application") +
                         (gio ? ", GIO" : ", xdg-open"));
            std::filesystem::remove(folder + "/apps/record");
            process_request request = rururid_request();
            // Each step is short; the whole is beyond what the kernel takes.
            // (bash goes on with a relative chdir where the full name is too long.)
            std::string descend = "for i in {1..25}; do mkdir -p ";
            descend += step;
            descend += " && cd ";
            descend += step;
            descend += " || exit 9; done; exec \"$@\"";
            request.arguments = {"bash", "-c", descend, "bash", tool, "2003", "4"};
            request.program = "bash";
            const process_result result = run_process(gio ? request : without_gio(request));
            EXPECT_EQ(result.status, 0) << result.err;
            const std::string record = wait_for_file(folder + "/apps/record");
            EXPECT_NE(record.find("\n" RURURID_CALENDAR_FILE "\n"), std::string::npos) << record;
            if (libreoffice) {
                EXPECT_EQ(record, "soffice\n--calc\n--infilter=CSV:44,34,64,1\n" RURURID_CALENDAR_FILE "\n");
            }
        }
    }
    // Too deep for a path as well: rm works from folder descriptors.
    EXPECT_EQ(run_command({"rm", "-rf", folder + "/run/" + step}), 0);
}

// Gnumeric cannot read the sheet: LibreOffice Calc takes its place where it
// is installed, and else the user learns what to install.
TEST_P(RealStart, GnumericGivesWayToLibreOfficeOrSaysWhatToInstall) {
    write_recorder(folder + "/apps/gnumeric", "gnumeric");
    register_entry("org.gnome.Gnumeric.desktop", folder + "/apps/gnumeric %U", true);
    const std::string message =
        "start: Gnumeric, the desktop's application for .csv files, cannot read " RURURID_CALENDAR_FILE
        " "
        "(Shift_JIS): ";
    for (const auto& which : openers) {
        SCOPED_TRACE(which.name);
        std::filesystem::remove(folder + "/data/applications/libreoffice-calc.desktop");
        std::filesystem::remove(folder + "/apps/record");
        process_result result = run_with_opener(which);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  message +
                      "install LibreOffice Calc (libreoffice-calc) and make it the .csv application "
                      "(xdg-mime default libreoffice-calc.desktop text/csv)\n");
        EXPECT_FALSE(file_exists(folder + "/apps/record"));

        write_recorder(folder + "/apps/localc", "localc");
        register_entry("libreoffice-calc.desktop", folder + "/apps/localc %U", false);
        result = run_with_opener(which);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, message + "opened it in LibreOffice Calc instead\n");
        EXPECT_EQ(wait_for_file(folder + "/apps/record"),
                  "localc\n--infilter=CSV:44,34,64,1\n" + folder + "/run/" RURURID_CALENDAR_FILE "\n");

        // Installed, but its entry hidden: show it, rather than install it.
        std::filesystem::remove(folder + "/apps/record");
        write_file(folder + "/data/applications/libreoffice-calc.desktop",
                   "[Desktop Entry]\nType=Application\nName=Calc\nExec=" + folder +
                       "/apps/localc %U\nHidden=true\n");
        result = run_with_opener(which);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  message +
                      "LibreOffice Calc is installed but its desktop entry is hidden (Hidden=true): show it "
                      "again and make it the .csv application (xdg-mime default libreoffice-calc.desktop "
                      "text/csv)\n");
        EXPECT_FALSE(file_exists(folder + "/apps/record"));
    }
}

// LibreOffice has the sheet once its lock, made after the launch, stands
// beside it (looked at when the wait wakes, here at the stand-in's end):
// what LibreOffice does afterwards is no failure of the opening.
TEST_P(RealStart, TheWaitEndsWhenLibreOfficeHasTheSheet) {
    write_recorder(
        folder + "/apps/soffice", "soffice",
        ": > '" + folder + "/run/.~lock." RURURID_CALENDAR_FILE "#'; exec /bin/sh -c 'sleep 0.5; exit 3'");
    register_entry("libreoffice-calc.desktop", folder + "/apps/soffice --calc %U", true);
    for (const bool gio : {true, false}) {
        SCOPED_TRACE(gio ? "GIO" : "xdg-open");
        std::filesystem::remove(folder + "/run/.~lock." RURURID_CALENDAR_FILE "#");
        const process_result result = run_rururid({}, gio);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The run leaves LibreOffice's lock as it found it, for the next run.
        std::filesystem::remove(folder + "/run/.~lock." RURURID_CALENDAR_FILE "#");
    }
}

// LibreOffice's lock ends the wait only when it is this user's own file,
// made after the launch: neither another user's, written meanwhile into a
// folder that others may write, nor one of this user's left unchanged from
// before reads as the success of a LibreOffice that then fails.
TEST_P(RealStart, OnlyANewLockOfThisUsersEndsTheWait) {
    // The tool passes the lock of this user's that no LibreOffice holds.
    SKIP_IF_MISSING(missing(need::every_process));
    const std::string lock = folder + "/run/.~lock." RURURID_CALENDAR_FILE "#";
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    ASSERT_EQ(chmod((folder + "/run").c_str(), 01777), 0);
    const std::string by_another =
        "setpriv --reuid=" + std::to_string(stranger_uid) + " --regid=" + std::to_string(stranger_uid) +
        " --clear-groups /bin/sh -c \"printf " + "'A,stranger,elsewhere.example,x;' > '" + lock + "'\"; ";
    const struct {
        const char* form;
        bool left_before;  // a lock of this user's stands there before the run
        std::string tail;  // what the stand-in does
    } forms[] = {
        {"another user's, made meanwhile", false, by_another + "sleep 0.3; exit 3"},
        {"this user's, from before", true, "sleep 0.3; exit 3"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        defaults.clear();
        std::filesystem::remove(lock);
        write_recorder(folder + "/apps/soffice", "soffice", form.tail);
        register_entry("libreoffice-calc.desktop", folder + "/apps/soffice --calc %U", true);
        if (form.left_before) {
            write_file(lock, "");
        }
        const process_result result = run_rururid();
        EXPECT_EQ(result.status, 3) << result.err;
        const std::string failure =
            "start: " + folder + "/apps/soffice could not open " RURURID_CALENDAR_FILE " (status 3)\n";
        EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), failure.size())),
                  failure);
        std::filesystem::remove(lock);
    }
}

// LibreOffice that ended with the sheet open (a crash) left its lock: the
// next run writes the new month, and before LibreOffice offers to recover
// the old one, start says what to choose. Only for a lock of this user's
// own that no LibreOffice holds.
TEST_P(RealStart, ALockThatLibreOfficeLeftIsExplained) {
    SKIP_IF_MISSING(missing(need::every_process));
    const std::string lock = folder + "/run/.~lock." RURURID_CALENDAR_FILE "#";
    write_recorder(folder + "/apps/soffice", "soffice");
    register_entry("libreoffice-calc.desktop", folder + "/apps/soffice --calc %U", true);
    const struct {
        const char* form;
        bool lock;
        uid_t owner;
        std::string said;
    } forms[] = {
        {"none", false, 0, ""},
        {"this user's", true, getuid(),
         "start: LibreOffice ended with " RURURID_CALENDAR_FILE
         " open: when it offers to recover it, choose Discard in its Document Recovery, "
         "as " RURURID_CALENDAR_FILE " already holds the new month\n"},
        {"another user's", true, stranger_uid, ""},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        std::filesystem::remove(lock);
        std::filesystem::remove(folder + "/apps/record");
        if (form.lock) {
            write_file(lock, "");
            ASSERT_EQ(chown(lock.c_str(), form.owner, form.owner), 0);
        }
        const process_result result = run_rururid();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, form.said);
        EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
        EXPECT_NE(wait_for_file(folder + "/apps/record"), "");
    }
    std::filesystem::remove(lock);
}

// Any application has the sheet once it has read it: start returns then,
// not a grace time later. What an application does after reading is no
// failure of the opening, which shows where the wait ended: one that fails
// at once after reading would be reported by a wait that had gone on. One
// that stays open finds start gone while it runs. Through start's own
// launch, LibreOffice's (which reads here without making its lock) and
// GIO's.
TEST_P(RealStart, AnApplicationHasTheSheetOnceItHasReadIt) {
    const std::string sheet = folder + "/run/" RURURID_CALENDAR_FILE;
    const std::string read_sheet = "read -r line < '" + sheet + "'\n";
    // Its parent is start until start has ended.
    const std::string stay_open =
        read_sheet +
        "while [ \"$(cut -d' ' -f4 /proc/$$/stat)\" = $PPID ]; do sleep 0.01; done\n"
        "echo start had returned > '" +
        folder + "/apps/returned'\nsleep 30";
    const std::string fail = read_sheet + "echo 'cannot show it' >&2; exit 3";
    const struct {
        const char* form;
        bool libreoffice;
        launcher by;
        const std::string& tail;
    } forms[] = {
        {"stays open", false, launcher::start, stay_open},
        {"fails after reading", false, launcher::start, fail},
        {"stays open, LibreOffice", true, launcher::start, stay_open},
        {"fails after reading, LibreOffice", true, launcher::start, fail},
        {"stays open, through GIO", false, launcher::gio, stay_open},
        {"fails after reading, through GIO", false, launcher::gio, fail},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        defaults.clear();
        std::filesystem::remove(folder + "/data/applications/libreoffice-calc.desktop");
        std::filesystem::remove(folder + "/data/applications/spreadsheet.desktop");
        std::filesystem::remove(folder + "/apps/returned");
        if (form.libreoffice) {
            register_application("soffice", "text/plain", form.tail);
            register_entry("libreoffice-calc.desktop", folder + "/apps/soffice --calc %U", true);
        } else {
            register_application("spreadsheet", "text/csv", form.tail, form.by);
        }
        const process_result result = run_rururid();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(file_exists(folder + "/run/.~lock." RURURID_CALENDAR_FILE "#"));
        if (&form.tail == &stay_open) {
            EXPECT_EQ(wait_for_file(folder + "/apps/returned"), "start had returned\n");
            kill(static_cast<pid_t>(std::stol(read_file(folder + "/apps/pid"))), SIGKILL);
        }
    }
}

// A real X server that lets in only the holders of its cookie, as a
// desktop's is; over the network it does not listen.
TEST_P(RealStart, AnXDisplayCountsOnlyWhenItLetsThisUserIn) {
    register_application("spreadsheet", "text/csv");
    const std::string cookie = "0123456789abcdef0123456789abcdef";
    const auto add_cookie = [&](const std::string& file, const std::string& display) {
        return run_command({"xauth", "-f", file, "add", display, ".", cookie});
    };
    ASSERT_EQ(add_cookie(folder + "/server-authority", ":0"), 0);
    process_request xvfb;
    xvfb.program = "Xvfb";
    xvfb.arguments = {"Xvfb", "-displayfd", "1", "-auth", folder + "/server-authority", "-nolisten", "tcp"};
    std::string number;
    background.push_back(start_x_server(xvfb, folder + "/xvfb.out", &number));
    ASSERT_FALSE(number.empty()) << read_file(folder + "/xvfb.out");
    ASSERT_EQ(add_cookie(folder + "/authority", ":" + number), 0);
    const struct {
        std::vector<std::string> env;
        std::string message;  // "" for a display that opens
    } cases[] = {
        {{"DISPLAY=:" + number, "XAUTHORITY=" + folder + "/authority"}, ""},
        {{"DISPLAY=:" + number, "XAUTHORITY=" + folder + "/none"},
         "DISPLAY=:" + number + " refuses this user (no X authority for it: see XAUTHORITY)"},
        // As tmux re-attached from an ssh session without X forwarding has it.
        {{"DISPLAY=localhost:" + number + ".0", "XAUTHORITY=" + folder + "/authority"},
         "DISPLAY=localhost:" + number + ".0 cannot be reached or refuses this user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env[0] + " " + c.env[1]);
        std::filesystem::remove(folder + "/apps/record");
        std::vector<std::string> env = {"WAYLAND_DISPLAY=", "HOME=" + folder};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const process_result result = run_rururid(env);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(wait_for_file(folder + "/apps/record"), "");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err,
                      "start: no display to open " RURURID_CALENDAR_FILE " on: " + c.message + "\n");
            EXPECT_FALSE(file_exists(folder + "/apps/record"));
        }
    }
    // Short of descriptors, the check says so, never that the display
    // refuses this user: at 7 there is room for it (GLib then has none), at
    // 5 not. The application a program, as a shell script needs more
    // descriptors.
    defaults.clear();
    register_entry("copier.desktop", "/bin/cp %f '" + folder + "/apps/record'", true);
    const struct {
        int descriptors;
        std::string message;  // "" for a display that opens
    } limits[] = {
        {24, ""},
        {7, "start: cannot open " RURURID_CALENDAR_FILE
            ": too few file descriptors to start GLib (limit 7, ulimit -n)\n"},
        {5, "start: cannot open " RURURID_CALENDAR_FILE ": too few file descriptors to check DISPLAY=:" +
                number + " (limit 5, ulimit -n)\n"},
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.descriptors);
        std::filesystem::remove(folder + "/apps/record");
        process_request request = rururid_request({"WAYLAND_DISPLAY=", "HOME=" + folder, "DISPLAY=:" + number,
                                                   "XAUTHORITY=" + folder + "/authority"});
        const process_result result = run_process(with_descriptors(request, limit.descriptors));
        if (limit.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(wait_for_file(folder + "/apps/record"), april_2003());
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, limit.message);
        }
    }
}

// GIO's launch and every other one: the application runs in a session of
// its own, so that closing the terminal or a Ctrl-C there leaves it open.
TEST_P(RealStart, TheApplicationRunsInASessionOfItsOwn) {
    const struct {
        const char* form;
        launcher by;
        bool gio;
    } forms[] = {
        {"start's own launch", launcher::start, true},
        {"GIO's", launcher::gio, true},
        {"xdg-open's", launcher::gio, false},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        defaults.clear();
        register_application("spreadsheet", "text/csv;text/plain",
                             "cut -d' ' -f6 /proc/$$/stat > '" + folder + "/apps/session'; sleep 30",
                             form.by);
        std::filesystem::remove(folder + "/apps/session");
        const process_result result = run_rururid({}, form.gio);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string session = wait_for_file(folder + "/apps/session");
        ASSERT_NE(session, "");
        EXPECT_NE(std::stol(session), static_cast<long>(getsid(0)));
        kill(static_cast<pid_t>(std::stol(read_file(folder + "/apps/pid"))), SIGKILL);
    }
}

TEST_P(RealStart, AnApplicationFailingAtOnceIsReportedOnTheGioPath) {
    for (const launcher by : {launcher::start, launcher::gio}) {
        SCOPED_TRACE(by == launcher::gio ? "GIO's launch" : "start's own");
        defaults.clear();
        register_application("spreadsheet", "text/csv",
                             "echo 'spreadsheet: cannot read " RURURID_CALENDAR_FILE "' >&2; exit 3", by);
        const process_result result = run_rururid();
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "spreadsheet: cannot read " RURURID_CALENDAR_FILE "\n");
        EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), april_2003());
    }
}

// What the application prints once start has returned goes to a file that
// nobody reads again: it must not grow.
TEST_P(RealStart, OutputAfterStartHasReturnedCostsNothingThatGrows) {
    register_application(
        "spreadsheet", "text/csv",
        "sleep 2; head -c 20000000 /dev/zero; echo > '" + folder + "/apps/printed'; sleep 30");
    const process_result result = run_rururid();
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_NE(wait_for_file(folder + "/apps/printed"), "") << "the application did not go on after printing";
    const std::string pid = read_file(folder + "/apps/pid");
    struct stat output = {};
    ASSERT_EQ(stat(("/proc/" + pid.substr(0, pid.find('\n')) + "/fd/1").c_str(), &output), 0);
    EXPECT_LE(output.st_size, 64 * 1024);
}

// GLib aborts a process that cannot have the descriptors or threads it
// needs; where GIO launches, start says so first.
TEST_P(RealStart, TightLimitsAreReportedNotAborted) {
    SKIP_IF_MISSING(missing(need::root));
    register_application("spreadsheet", "text/csv", "", launcher::gio);
    for (const int descriptors : {5, 6, 7, 8, 10, 12}) {
        SCOPED_TRACE(descriptors);
        process_request request = rururid_request();
        request.arguments.insert(request.arguments.begin(),
                                 {"prlimit", "--nofile=" + std::to_string(descriptors)});
        request.arguments[2] = request.program;
        request.program = "prlimit";
        const process_result result = run_process(request);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("start: cannot open " RURURID_CALENDAR_FILE ": too few file descriptors"),
                  std::string::npos)
            << result.err;
    }
    // An address space too small for a thread's stack is named as such.
    // AddressSanitizer's shadow memory needs far more address space than
    // any such limit leaves, so the sanitizer build leaves this case to
    // the others.
#if !defined(__SANITIZE_ADDRESS__)
    {
        process_request request = rururid_request();
        request.arguments.insert(request.arguments.begin(), {"prlimit", "--as=" + std::to_string(16 << 20)});
        request.arguments[2] = request.program;
        request.program = "prlimit";
        const process_result result = run_process(request);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(
                      "start: cannot open " RURURID_CALENDAR_FILE
                      ": too little memory allowed to start GLib's threads (limit 16384 KiB, ulimit -v)"),
                  std::string::npos)
            << result.err;
    }
#endif
    // Root's processes are not counted; another user's are.
    const uid_t user = hand_the_desktop_to_another_user();
    for (const int processes : {3, 4}) {
        SCOPED_TRACE(processes);
        const process_result result = run_process(as_user_with_processes(user, processes));
        EXPECT_EQ(result.status, 1);
        // Short of threads, or (when GLib's threads took the last ones)
        // of the process for the application: said either way.
        EXPECT_TRUE(result.err.find("start: cannot open " RURURID_CALENDAR_FILE ": too few processes") !=
                        std::string::npos ||
                    result.err.find("start: cannot open " RURURID_CALENDAR_FILE ": Failed to fork") !=
                        std::string::npos)
            << result.err << result.out;
    }
}

// start under every tight limit ends as a run can: the sheet opened, or a
// message and 1, never a signal (GLib, which ends a process that lacks
// what it needs, included); with enough room it opens.
TEST_P(RealStart, TightLimitsOnStartsOwnLaunchAreSaid) {
    // A program, as a shell script needs more descriptors.
    register_entry("copier.desktop", "/bin/cp %f '" + folder + "/apps/record'", true);
    const std::string said = "start: cannot open " RURURID_CALENDAR_FILE ": ";
    const auto said_or_opened = [&](const process_result& result, const char* shortage) {
        if (result.status == 0) {
            EXPECT_EQ(wait_for_file(folder + "/apps/record"), april_2003());
            return true;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err.rfind(said + shortage, 0), 0U) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        return false;
    };
    bool opened = false;
    for (int descriptors = 5; descriptors <= 24; ++descriptors) {
        SCOPED_TRACE(descriptors);
        std::filesystem::remove(folder + "/apps/record");
        opened = said_or_opened(run_process(with_descriptors(rururid_request(), descriptors)),
                                "too few file descriptors");
    }
    EXPECT_TRUE(opened);
    // Another user's processes are counted: the tool, the interpreter and
    // start first, then GLib's threads and the application. A user of its
    // own for each run, as what a run leaves to end by itself counts too.
    std::filesystem::permissions(folder + "/apps", std::filesystem::perms::all);
    std::set<std::string> messages;
    for (int processes = 3; processes <= 12; ++processes) {
        SCOPED_TRACE(processes);
        std::filesystem::remove(folder + "/apps/record");
        const uid_t user = hand_the_desktop_to_another_user();
        const process_result result = run_process(as_user_with_processes(user, processes));
        opened = said_or_opened(result, "too few processes");
        messages.insert(result.err);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(messages.count(said + "too few processes allowed to start GLib's threads (ulimit -u)\n"), 1U);
}

// GIO connects to the session bus to launch: a bus that accepts and never
// answers (a stopped dbus-daemon) ends its launch after a bound, said, with
// 1; start's own launch needs no bus.
TEST_P(RealStart, AStalledSessionBusCostsABoundedWait) {
    background_fds.push_back(listen_on_socket(folder + "/runtime/stalled-bus"));
    for (const launcher by : {launcher::gio, launcher::start}) {
        SCOPED_TRACE(by == launcher::gio ? "GIO's launch" : "start's own");
        defaults.clear();
        std::filesystem::remove(folder + "/apps/record");
        register_application("spreadsheet", "text/csv", "", by);
        const process_result result =
            run_rururid({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/runtime/stalled-bus"});
        EXPECT_FALSE(result.timed_out);
        EXPECT_LT(result.seconds, 10.0);
        if (by == launcher::gio) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "start: cannot open " RURURID_CALENDAR_FILE
                                  ": GIO's launch did not return within 3 seconds (the session bus, "
                                  "DBUS_SESSION_BUS_ADDRESS, does not answer)\n");
            EXPECT_FALSE(file_exists(folder + "/apps/record"));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(wait_for_file(folder + "/apps/record"), "");
        }
    }
}

// An application that start does not launch itself, with neither GIO nor
// an opener command to launch it.
TEST_P(RealStart, NoOpenerEndsWith127) {
    register_application("spreadsheet", "text/csv", "", launcher::gio);
    std::filesystem::create_directory(folder + "/bin");
    const process_result result = run_rururid({"PATH=" + folder + "/bin"}, false);
    EXPECT_EQ(result.status, 127);
    EXPECT_NE(result.err.find("no program to open files with"), std::string::npos) << result.err;
}

// Without GIO, an application that start does not launch itself goes to
// xdg-open, which waits for the application it starts: start leaves it to
// that after a moment.
TEST_P(RealStart, XdgOpenDoesNotHoldTheTool) {
    // For text/plain as well: without the mimetype command xdg-open judges
    // the sheet by its content.
    register_application("spreadsheet", "text/csv;text/plain", "echo on its output; sleep 30", launcher::gio);
    const process_result result = run_rururid({}, false);
    EXPECT_FALSE(result.timed_out);
    EXPECT_LT(result.seconds, 10.0);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(wait_for_file(folder + "/apps/record"),
              "spreadsheet\n" + folder + "/run\n" RURURID_CALENDAR_FILE "\n");
}

TEST_P(RealStart, XdgOpenFailingAtOnceIsReported) {
    const process_result result = run_rururid({}, false);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(RURURID_CALENDAR_FILE), std::string::npos) << result.err;
}

// An opener is heard only by its end: one that gives up after more than a
// second, as xdg-open does on a busy machine, is still reported.
TEST_P(RealStart, AnOpenerFailingAfterASecondIsReported) {
    std::filesystem::create_directories(folder + "/bin");
    std::filesystem::create_symlink(tools_path() + "/sleep", folder + "/bin/sleep");
    write_file(folder + "/bin/xdg-open", "#!/bin/sh\nsleep 1.6\nexit 4\n", true);
    const process_result result = run_rururid({"PATH=" + folder + "/bin"}, false);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "start: xdg-open could not open " RURURID_CALENDAR_FILE " (status 4)\n");
}

// On the usual path (GIO) nothing runs but the interpreter, start and the
// application, which start launches itself: no helper command on every
// call, GIO's own launcher among them. LibreOffice gets its options so.
TEST_P(RealStart, RunsNoOtherProgramOnTheGioPath) {
    std::filesystem::copy_file("/bin/true", folder + "/apps/quick");
    write_recorder(folder + "/apps/soffice", "soffice");
    const std::string sheet = folder + "/run/" RURURID_CALENDAR_FILE;
    const struct {
        const char* form;
        std::string program;
        std::string recorded;  // "" for none
    } forms[] = {
        {"a plain entry", "quick", ""},
        {"LibreOffice", "soffice", "soffice\n--calc\n--infilter=CSV:44,34,64,1\n" + sheet + "\n"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        defaults.clear();
        register_entry("libreoffice-calc.desktop", folder + "/apps/" + form.program + " --calc %U", true);
        const process_request request =
            under_strace(rururid_request(),
                         {"-f", "-qq", "-e", "trace=execve", "-e", "signal=none", "-o", folder + "/trace"});
        const process_result result = run_process(request);
        EXPECT_EQ(result.status, 0) << result.err;
        // The programs that were run, in order, by their names.
        std::vector<std::string> programs;
        std::istringstream trace(read_file(folder + "/trace"));
        for (std::string line; std::getline(trace, line);) {
            const std::size_t quote = line.find("execve(\"");
            if (quote != std::string::npos && line.find("= 0") != std::string::npos) {
                const std::string path = line.substr(quote + 8, line.find('"', quote + 8) - quote - 8);
                programs.push_back(path.substr(path.rfind('/') + 1));
            }
        }
        EXPECT_EQ(programs, (std::vector<std::string>{"rururid", "sh", "start", form.program}))
            << read_file(folder + "/trace");
        if (!form.recorded.empty()) {
            EXPECT_EQ(wait_for_file(folder + "/apps/record"), form.recorded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealStart, ::testing::Values(layout::build_tree, layout::installed),
                         [](const ::testing::TestParamInfo<layout>& info) {
                             return info.param == layout::build_tree ? std::string("BuildTree")
                                                                     : std::string("Installed");
                         });

}  // namespace

namespace {

// A desktop with nothing set up: no application for any type, whatever the
// machine has installed.
std::vector<std::string> empty_desktop(const std::string& folder) {
    return {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
            "XDG_CONFIG_DIRS=" + folder + "/config", "XDG_DATA_HOME=" + folder + "/data",
            "XDG_DATA_DIRS=" + folder + "/data"};
}

// start's messages to a standard error whose reader has gone (as in
// `rururid 2>&1 | true`): the status is still what happened, not SIGPIPE.
TEST(StartCommand, AMessageNobodyReadsLeavesTheStatusTrue) {
    SKIP_IF_MISSING(missing_program("xdg-open"));
    const std::string folder = make_temp_folder();
    for (const bool gio : {true, false}) {
        SCOPED_TRACE(gio ? "GIO" : "without GIO");
        process_request request;
        request.program = "/bin/sh";
        // The reader ends first; start writes afterwards.
        request.arguments = {"sh", "-c",
                             "(sleep 0.3; \"$0\" " RURURID_CALENDAR_FILE "; echo $? > status) 2>&1 | true",
                             START_COMMAND};
        request.folder = folder;
        request.set_env = empty_desktop(folder);
        request.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
        const process_result result = run_process(gio ? request : without_gio(request));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(folder + "/status"), "1\n");
    }
    remove_tree(folder);
}

// The start command on its own, without GIO, with a stand-in xdg-open that
// records its calls and fails for names that contain "bad".
TEST(StartCommand, HandsEachFileToTheOpenerAndReportsTheFirstFailure) {
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/bin");
    const int display = start_compositor(folder + "/wayland-test");
    write_file(folder + "/bin/xdg-open",
               "#!/bin/sh\n"
               "echo \"$*\" >> '" +
                   folder +
                   "/calls'\n"
                   "case $1 in *bad*) echo \"xdg-open: cannot open $1\" >&2; exit 4 ;; esac\n",
               true);
    process_request request;
    request.program = START_COMMAND;
    request.arguments = {"start", "-dash.csv", "bad.csv", "worse-bad.csv", "good.csv"};
    request.folder = folder;
    request.set_env = empty_desktop(folder);
    request.set_env.insert(request.set_env.end(),
                           {"PATH=" + folder + "/bin", "WAYLAND_DISPLAY=" + folder + "/wayland-test"});
    const process_result result = run_process(without_gio(request));
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "xdg-open: cannot open bad.csv\nxdg-open: cannot open worse-bad.csv\n");
    EXPECT_EQ(read_file(folder + "/calls"), "./-dash.csv\nbad.csv\nworse-bad.csv\ngood.csv\n");

    request.arguments = {"start"};
    EXPECT_EQ(run_process(request).status, 2);
    stop_compositor(display);
    remove_tree(folder);
}

// start run with its standard streams closed: the opener still gets them
// open, none of them the file where start keeps the opener's messages.
TEST(StartCommand, TheOpenerGetsOpenStandardStreamsWhenTheCallerClosedThem) {
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/bin");
    const int display = start_compositor(folder + "/wayland-test");
    write_file(folder + "/bin/xdg-open",
               "#!/bin/sh\nfor fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && echo open || echo closed; done > '" +
                   folder + "/record'\n",
               true);
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        std::filesystem::remove(folder + "/record");
        process_request request;
        request.program = "/bin/sh";
        request.arguments = {"sh", "-c",          std::string("exec ") + closing + "; exec \"$@\"",
                             "sh", START_COMMAND, RURURID_CALENDAR_FILE};
        request.folder = folder;
        request.set_env = empty_desktop(folder);
        request.set_env.insert(request.set_env.end(),
                               {"PATH=" + folder + "/bin", "WAYLAND_DISPLAY=" + folder + "/wayland-test"});
        const process_result result = run_process(without_gio(request));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(folder + "/record"), "open\nopen\nopen\n");
    }
    stop_compositor(display);
    remove_tree(folder);
}

}  // namespace

namespace {

// Which opener start picks, for systems this machine is not: macOS (a
// build-time fact) and WSL, by what is on PATH.
std::vector<std::string> names_on_path;

bool stand_in_on_path(const char* name) {
    return std::find(names_on_path.begin(), names_on_path.end(), name) != names_on_path.end();
}

TEST(ChooseOpener, FollowsTheSystemAndWhatIsInstalled) {
    const struct {
        const char* system;
        bool macos, wsl, gio;
        std::vector<std::string> on_path;
        const char* expected;  // "" for none
    } cases[] = {
        {"macOS", true, false, false, {"open", "xdg-open"}, "open"},
        {"macOS without open", true, false, false, {"xdg-open"}, ""},
        {"WSL with wslview", false, true, true, {"wslview", "xdg-open"}, "wslview"},
        {"WSL without wslview", false, true, true, {"xdg-open"}, "GIO"},
        {"WSL, xdg-open alone", false, true, false, {"xdg-open"}, "xdg-open"},
        {"Linux with GIO", false, false, true, {"wslview", "open", "kde-open", "xdg-open"}, "GIO"},
        {"Linux, KDE", false, false, false, {"kde-open", "kde-open5", "xdg-open"}, "kde-open"},
        {"Linux, KDE 5", false, false, false, {"kde-open5", "xdg-open"}, "kde-open5"},
        {"Linux, xdg-open", false, false, false, {"open", "wslview", "xdg-open"}, "xdg-open"},
        {"Linux, nothing", false, false, false, {"open", "wslview"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        names_on_path = c.on_path;
        opener_facts facts;
        facts.macos = c.macos;
        facts.wsl = c.wsl;
        facts.gio = c.gio;
        facts.on_path = stand_in_on_path;
        const opener* chosen = choose_opener(facts);
        EXPECT_EQ(chosen != nullptr ? chosen->name : "", std::string(c.expected));
    }
}

// Every row of the openers' table can be chosen, alone on its system, and
// is named where the no-opener message names what to install.
TEST(ChooseOpener, EveryRowOfTheTableIsComplete) {
    for (const opener& row : openers) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.name, nullptr);
        EXPECT_NE(std::string(row.name), "");
        opener_facts facts;
        facts.macos = row.system == opener_system::macos;
        facts.wsl = row.system == opener_system::wsl;
        facts.gio = row.library;
        names_on_path = row.library ? std::vector<std::string>{} : std::vector<std::string>{row.name};
        facts.on_path = stand_in_on_path;
        const opener* chosen = choose_opener(facts);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, &row);
        if (row.install != nullptr) {
            EXPECT_NE(no_opener_message(facts.macos).find(row.install), std::string::npos);
        }
    }
    EXPECT_EQ(
        no_opener_message(false),
        "no program to open files with: install GLib's GIO (libglib2.0-0), kde-open or xdg-open (xdg-utils)");
    EXPECT_EQ(no_opener_message(true), "no program to open files with: open is not on PATH");
}

// A Linux kernel that says it is Microsoft's, as under WSL, in a mount
// namespace of the test's own; wslview, a stand-in, reaches Windows.
TEST(StartCommand, UnderWslHandsTheSheetToWslview) {
    SKIP_IF_MISSING(missing(need::root));
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/bin");
    write_file(folder + "/osrelease", "5.15.133.1-microsoft-standard-WSL2\n");
    write_file(folder + "/bin/wslview", "#!/bin/sh\necho \"$*\" >> '" + folder + "/calls'\n", true);
    write_file(folder + "/" RURURID_CALENDAR_FILE, april_2003());
    process_request request;
    request.program = START_COMMAND;
    request.arguments = {"start", RURURID_CALENDAR_FILE};
    request.folder = folder;
    // Windows opens it: no display of Linux's is needed.
    request.set_env = {"PATH=" + folder + "/bin:" + tools_path()};
    request.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    const process_result result =
        run_process(with_binds(request, {{folder + "/osrelease", "/proc/sys/kernel/osrelease"}}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(folder + "/calls"), RURURID_CALENDAR_FILE "\n");

    // The same kernel without wslview: the Linux openers, which need a display.
    std::filesystem::remove(folder + "/bin/wslview");
    const process_result linux_way =
        run_process(with_binds(request, {{folder + "/osrelease", "/proc/sys/kernel/osrelease"}}));
    EXPECT_EQ(linux_way.status, 1);
    EXPECT_NE(linux_way.err.find("no display"), std::string::npos) << linux_way.err;
    remove_tree(folder);
}

}  // namespace
