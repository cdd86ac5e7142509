// start's parts on their own: a desktop entry's command line as GIO turns
// it into words, the plan for each application of the table, the choice
// that start takes from GIO in a throwaway desktop, an entry read from its
// file where GIO is not there, and the display check through its X seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "applications.hpp"
#include "display.hpp"
#include "entry_file.hpp"
#include "exec_line.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "wayland_compositor.hpp"

namespace {

using words = std::vector<std::string>;

TEST(ExecLine, FieldCodesAndQuotingAsGioHasThem) {
    // The three values come back through their codes: %c gives Calc Name, %k the location, and %i
    // two words, --icon and calc.
    const entry_fields fields = {"Calc Name", "calc", "/apps/calc.desktop"};
    // The path holds both a space and an apostrophe, so a path put into the line without quoting
    // would split in two or leave a quote open, and the split would fail or differ.
    const std::string file = "/home/u/it's here/nolt.csv";
    const struct {
        const char* exec;  // as the entry holds it, escapes and all
        words expected;
    } cases[] = {
        {"calc %f", {"calc", file}},
        {"calc %U %F", {"calc", file}},  // the file once only
        {"calc", {"calc", file}},        // no code: appended
        {"calc --calc", {"calc", "--calc", file}},
        {"calc '--calc' \"--view\" %u", {"calc", "--calc", "--view", file}},
        {"calc file://%f", {"calc", "file://" + file}},
        // GIO quotes inside the quotes too, and the quotes stay.
        {"calc \"%f\"", {"calc", "'/home/u/it'\\''s here/nolt.csv'"}},
        {"calc %d %n", {"calc", "/home/u/it's here"}},  // the first code takes the file
        {"calc %c %k %i %%", {"calc", "Calc Name", "/apps/calc.desktop", "--icon", "calc", "%", file}},
        {"calc %x %f", {"calc", file}},  // an unknown code is dropped
        {"calc \"\\\\$HOME\" a\\sb %f", {"calc", "$HOME", "a", "b", file}},
        {"calc a\\\\ b %f", {"calc", "a b", file}},
        {"env A=1 calc %f # a comment", {"env", "A=1", "calc", file}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        words split;
        ASSERT_TRUE(split_shell_words(expand_exec(unescape_entry_string(c.exec), fields, file), &split));
        EXPECT_EQ(split, c.expected);
    }
}

TEST(ExecLine, LinesThatAreNoCommand) {
    // Nothing but blanks or a comment gives no word at all, and an open quote gives no complete
    // one. The splitter answers both with false, so a caller can tell them from a command.
    for (const char* line : {"", "   ", "calc 'unfinished", "calc \"unfinished", "# only a comment"}) {
        SCOPED_TRACE(line);
        words split;
        EXPECT_FALSE(split_shell_words(line, &split));
    }
}

TEST(Applications, EachIsHandedTheSheetReadable) {
    const std::string file = "/run/nolt.csv";
    const std::string filter = libreoffice_sheet_filter;
    const struct {
        const char* form;
        // The words of the entry's command after expansion and split. The plan adds one option to
        // them: just before the file in most rows, last in the localc row, which has no file word,
        // and right behind the application id for Flatpak, ahead of --calc.
        words command;
        words argv;  // empty: left to the opener
        // True in the rows that start LibreOffice, in whatever packaging, and false in the others,
        // the text editors included.
        bool waits;
    } cases[] = {
        {"Debian's LibreOffice",
         {"libreoffice7.4", "--calc", file},
         {"libreoffice7.4", "--calc", filter, file},
         true},
        {"LibreOffice by path",
         {"/opt/lo/program/soffice", file},
         {"/opt/lo/program/soffice", filter, file},
         true},
        {"localc, no file word", {"localc"}, {"localc", filter}, true},
        {"Snap",
         {"env", "BAMF=x", "/snap/bin/libreoffice.calc", file},
         {"env", "BAMF=x", "/snap/bin/libreoffice.calc", filter, file},
         true},
        {"Flatpak",
         {"flatpak", "run", "--branch=stable", "org.libreoffice.LibreOffice", "--calc", file},
         {"flatpak", "run", "--branch=stable", "org.libreoffice.LibreOffice", filter, "--calc", file},
         true},
        {"Mousepad", {"mousepad", file}, {"mousepad", "--encoding=SHIFT_JIS", file}, false},
        {"gedit", {"gedit", file}, {"gedit", "--encoding=SHIFT_JIS", file}, false},
        {"Kate", {"kate", "-b", file}, {"kate", "-b", "--encoding=Shift_JIS", file}, false},
        {"Pluma", {"pluma", file}, {"pluma", "--encoding=SHIFT_JIS", file}, false},
        {"another application", {"spreadsheet", file}, {}, false},
        {"a name that only begins alike", {"libreofficer", file}, {}, false},
        {"another Flatpak", {"flatpak", "run", "org.example.Sheet", file}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The last argument is an empty calc_entry, the same that the "missing" row of the
        // Gnumeric test passes. None of these plans may depend on LibreOffice Calc being found as
        // an alternative.
        const launch_plan plan = plan_for(c.command, file, "nolt.csv", {});
        EXPECT_EQ(plan.argv, c.argv);
        EXPECT_EQ(plan.wait_for_lock, c.waits);
        EXPECT_EQ(plan.note, "");
        // Checked for the rows with an empty argv too: empty words with refusal 0 leave the file
        // to the opener, while empty words with refusal 1, as in the Gnumeric test, mean that
        // nothing is opened.
        EXPECT_EQ(plan.refusal, 0);
    }
}

TEST(Applications, GnumericGivesWayOrSaysWhatToDo) {
    const std::string file = "/run/nolt.csv";
    // The part that the three notes share. Each row holds what follows it, and the whole note is
    // compared, so a change of wording in the plan must be made here as well.
    const std::string said =
        "Gnumeric, the desktop's application for .csv files, cannot read nolt.csv (Shift_JIS): ";
    const struct {
        const char* calc;
        // State, command and program path of the LibreOffice Calc entry. In the installed row the
        // plan starts with localc, the word of the command, and not with the path /usr/bin/localc.
        calc_entry entry;
        words argv;
        const char* note;
        // Goes with argv: 0 where there is another application to run, 1 where argv is empty and
        // the note tells the user what to do.
        int refusal;
    } cases[] = {
        {"installed",
         {calc_entry::state::installed, {"localc", file}, "/usr/bin/localc"},
         {"localc", libreoffice_sheet_filter, file},
         "opened it in LibreOffice Calc instead",
         0},
        {"hidden",
         {calc_entry::state::hidden, {}, ""},
         {},
         "LibreOffice Calc is installed but its desktop entry is hidden (Hidden=true): show it again and "
         "make it "
         "the .csv application (xdg-mime default libreoffice-calc.desktop text/csv)",
         1},
        {"missing",
         {},
         {},
         "install LibreOffice Calc (libreoffice-calc) and make it the .csv application (xdg-mime default "
         "libreoffice-calc.desktop text/csv)",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calc);
        // The command is Gnumeric's, but in the installed row the plan is built from the other
        // entry's command, with the sheet filter put in before the file as for any LibreOffice.
        const launch_plan plan = plan_for({"gnumeric", file}, file, "nolt.csv", c.entry);
        EXPECT_EQ(plan.argv, c.argv);
        EXPECT_EQ(plan.note, said + c.note);
        EXPECT_EQ(plan.refusal, c.refusal);
    }
}

TEST(Applications, EveryRowIsComplete) {
    for (const application& row : applications) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.pattern, nullptr);
        EXPECT_GT(std::string(row.pattern).size(), 0U);
        // Builds a command that the row's own pattern should match: a Flatpak id is looked for
        // behind "flatpak run", any other pattern in the program's place. For
        // org.libreoffice.LibreOffice that is flatpak, run and the id. The check asks for a match,
        // whichever row gives it.
        EXPECT_NE(find_application({row.by == recognised_by::flatpak_id ? "flatpak" : row.pattern,
                                    row.by == recognised_by::flatpak_id ? "run" : "x", row.pattern}),
                  nullptr);
        // An application that gives way must have somewhere to go.
        if (row.option == nullptr) {
            EXPECT_FALSE(row.makes_lock);
        }
    }
}

// The desktop's choice, which start takes from GIO: start run in a
// desktop of the test's own (its configuration and data folders, the
// machine's MIME database), each application a recorder of its id, and
// the gio command's answer as the reference.
class DesktopChoice : public ::testing::Test {
protected:
    void SetUp() override {
        // Both checks come before anything is made, so a machine without the MIME database or gio
        // leaves no folder and no compositor behind.
        SKIP_IF_MISSING(missing_mime_database());
        SKIP_IF_MISSING(missing_program("gio"));
        folder = make_temp_folder();
        for (const char* sub : {"/data/applications", "/config", "/run", "/runtime"}) {
            std::filesystem::create_directories(folder + sub);
        }
        // The XDG specification wants the runtime folder open to its owner alone, and
        // create_directories leaves the mode to the umask.
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        // The socket's name must stay the same as WAYLAND_DISPLAY in in_desktop, or the programs
        // run there find no display.
        compositor = start_compositor(folder + "/runtime/wayland-0");
        // in_desktop points both data variables at this test's folder, so /usr/share is no longer
        // searched. Without the link, GIO would know no types, aliases or parent types.
        std::filesystem::create_directory_symlink("/usr/share/mime", folder + "/data/mime");
        for (const char* id : {"calc.desktop", "editor.desktop", "other.desktop", "viewer.desktop"}) {
            // The single quotes keep the redirection inside one word for sh -c. The word sh after
            // it becomes $0 and the file $1, which the script does not use: it writes just its own
            // id to the record.
            write_file(folder + "/data/applications/" + id,
                       "[Desktop Entry]\nType=Application\nName=" + std::string(id) +
                           "\nExec=/bin/sh -c 'echo " + id + " > " + folder + "/record' sh %f\n");
        }
    }
    void TearDown() override {
        stop_compositor(compositor);
        remove_tree(folder);
    }
    process_request in_desktop(const std::string& program, const std::vector<std::string>& arguments) const {
        process_request request;
        request.program = program;
        request.arguments = arguments;
        request.folder = folder + "/run";
        // The user's and the system's folders are the same here, so no list or entry of the
        // machine can change the answer.
        request.set_env = {"XDG_CONFIG_HOME=" + folder + "/config",  "XDG_CONFIG_DIRS=" + folder + "/config",
                           "XDG_DATA_HOME=" + folder + "/data",      "XDG_DATA_DIRS=" + folder + "/data",
                           "XDG_RUNTIME_DIR=" + folder + "/runtime", "WAYLAND_DISPLAY=wayland-0"};
        // Without DISPLAY the Wayland socket is the one display on offer. XDG_CURRENT_DESKTOP
        // would bring in lists meant for a single desktop, and the bus address would let the
        // session of whoever runs the tests take part.
        request.unset_env = {"DISPLAY", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"};
        return request;
    }
    // The default application for type as the gio command names it, "" for none.
    std::string gio_default(const std::string& type) const {
        const process_result result = run_process(in_desktop("gio", {"gio", "mime", type}));
        // The answer is taken from the first line, behind its first ": ". A line that ends in ":
        // calc.desktop" gives calc.desktop. If there is no colon, find returns npos, which is
        // never below end, so the result is "".
        const std::size_t colon = result.out.find(": ");
        const std::size_t end = result.out.find('\n');
        return result.out.rfind("Default application", 0) == 0 && colon < end
                   ? result.out.substr(colon + 2, end - colon - 2)
                   : "";
    }
    // What start opens name with: the id recorded, or start's message.
    std::string opened_by_start(const std::string& name) {
        // Rows of one test share the folder, and a record left by the row before would be taken
        // for this one's.
        std::filesystem::remove(folder + "/record");
        write_file(folder + "/run/" + name, "a,b\r\n");
        // The arguments begin with argv[0], here "start", as "gio" does above. The name is
        // relative and is found because the request runs in the run folder.
        const process_result result = run_process(in_desktop(START_COMMAND, {"start", name}));
        if (result.status != 0) {
            return result.err;
        }
        // The recorder is a process of its own and may write after start has returned, so the
        // record is waited for before it is read.
        const std::string record = wait_for_file(folder + "/record");
        return record.substr(0, record.find('\n'));
    }
    std::string folder;
    // GoogleTest runs TearDown after a skip in SetUp too, which then gets these starting values:
    // an empty folder name and -1.
    int compositor = -1;
};

TEST_F(DesktopChoice, TheDefaultApplicationAsGioGivesIt) {
    const std::string none = "start: no application is registered for nolt.csv (text/csv)\n";
    // In the "a list" row missing.desktop has no entry file, so the next id counts. In the last
    // cache row other.desktop stands first but is removed by the user's list, which leaves
    // calc.desktop.
    const struct {
        const char* form;
        std::string mimeapps;  // the user's mimeapps.list
        std::string cache;     // the data folder's mimeinfo.cache
        std::string expected;
    } cases[] = {
        {"a default", "[Default Applications]\ntext/csv=calc.desktop\n", "", "calc.desktop"},
        {"a list", "[Default Applications]\ntext/csv = missing.desktop;calc.desktop;\n", "", "calc.desktop"},
        {"an alias", "[Default Applications]\ntext/x-comma-separated-values=calc.desktop\n", "",
         "calc.desktop"},
        {"the parent type", "[Default Applications]\ntext/plain=editor.desktop\n", "", "editor.desktop"},
        {"the type before its parent",
         "[Default Applications]\ntext/plain=editor.desktop\ntext/csv=calc.desktop\n", "", "calc.desktop"},
        {"an added association", "[Added Associations]\ntext/csv=editor.desktop;\n", "", "editor.desktop"},
        {"the cache", "", "[MIME Cache]\ntext/csv=other.desktop;\n", "other.desktop"},
        {"the cache less a removed one", "[Removed Associations]\ntext/csv=other.desktop;\n",
         "[MIME Cache]\ntext/csv=other.desktop;calc.desktop;\n", "calc.desktop"},
        {"nothing", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        write_file(folder + "/config/mimeapps.list", c.mimeapps);
        // Both files are written for each row, empty ones included, so that nothing of the row
        // before remains.
        write_file(folder + "/data/applications/mimeinfo.cache", c.cache);
        // The gio command is asked first: it shows that the expected value is GIO's own answer,
        // and the next line that start agrees. Where expected is empty, gio names no default and
        // start must fail with its message.
        EXPECT_EQ(gio_default("text/csv"), c.expected);
        EXPECT_EQ(opened_by_start("nolt.csv"), c.expected.empty() ? none : c.expected);
    }
}

// A file's type by its name, as GIO guesses it.
TEST_F(DesktopChoice, TheTypeByTheNameAsGioGuessesIt) {
    write_file(folder + "/config/mimeapps.list",
               "[Default Applications]\ntext/csv=calc.desktop\napplication/pdf=viewer.desktop\n"
               "text/plain=editor.desktop\n");
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"nolt.csv", "calc.desktop"},
        {"NOLT.CSV", "calc.desktop"},
        {"nolt.pdf", "viewer.desktop"},
        {"x.asc", "editor.desktop"},
        {"nolt", "start: no application is registered for nolt (application/octet-stream)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // opened_by_start writes the same line of text into each file, so the content cannot tell
        // the rows apart. The bare name nolt shows this best: judged by content it would be text
        // and go to editor.desktop, but by name it has no known type.
        EXPECT_EQ(opened_by_start(c.name), c.expected);
    }
}

// A list of associations larger than any reader of its own would take
// counts as GIO counts it: the default is the one it gives.
TEST_F(DesktopChoice, ALargeListCountsAsGioCountsIt) {
    std::string list = "[Default Applications]\ntext/csv=calc.desktop\n";
    const std::string comment = "# " + std::string(1021, 'x') + "\n";
    // Each comment line is 1024 bytes (2 + 1021 + 1) and the two lines before them are 45, so the
    // loop stops after 66560 comments, just over 65 MiB.
    while (list.size() <= (std::size_t{65} << 20)) {
        list += comment;
    }
    write_file(folder + "/config/mimeapps.list", list);
    // Names another application on purpose: if the large list were dropped or cut to nothing, the
    // answer would be other.desktop and not calc.desktop.
    write_file(folder + "/data/applications/mimeinfo.cache", "[MIME Cache]\ntext/csv=other.desktop;\n");
    EXPECT_EQ(gio_default("text/csv"), "calc.desktop");
    EXPECT_EQ(opened_by_start("nolt.csv"), "calc.desktop");
}

// Where GIO is not there, the entry that an opener names is read from its
// file: the keys of its [Desktop Entry] group.
TEST(EntryFile, KeysOfTheDesktopEntryGroup) {
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/first/applications/vendor");
    std::filesystem::create_directories(folder + "/second/applications");
    // The relative folder in XDG_DATA_DIRS is one that the XDG specification says to ignore. The
    // search must pass over it and still reach second, where later.desktop lies.
    const std::pair<const char*, std::string> settings[] = {
        {"XDG_DATA_HOME", folder + "/first"}, {"XDG_DATA_DIRS", "relative:" + folder + "/second"}};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& [name, value] : settings) {
        // The environment belongs to the whole test process, so the old values are kept and put
        // back at the end. A variable that was not set comes back empty, which the XDG
        // specification treats alike.
        saved.emplace_back(name, std::getenv(name) != nullptr ? std::getenv(name) : "");
        (void)setenv(name, value.c_str(), 1);
    }
    write_file(folder + "/first/applications/calc.desktop",
               "# a comment\n[Desktop Entry]\nType = Application\nName=Calc\nName[de]=Tabelle\n"
               "Exec=/bin/false\nExec = /usr/bin/calc --s\\sx %f\nPath=/w\nIcon=calc.png\nTerminal=true\n"
               "[Desktop Action new]\nExec=/bin/other\n");
    write_file(folder + "/first/applications/vendor/app.desktop",
               "[Desktop Entry]\r\nType=Application\r\nExec=app\r\nDBusActivatable=true\r\nHidden=true\r\n");
    write_file(folder + "/second/applications/link.desktop", "[Desktop Entry]\nType=Link\nURL=file:///\n");
    write_file(folder + "/second/applications/later.desktop",
               "[Desktop Entry]\nType=Application\nExec=later\n");
    desktop_entry entry;
    ASSERT_TRUE(entry_from_file("calc.desktop", &entry));
    // The second Exec of the group replaces /bin/false, \s has become a space, and the Exec of the
    // Desktop Action group does not count. The field code %f is still there, since expanding it is
    // a later step.
    EXPECT_EQ(entry.exec, "/usr/bin/calc --s x %f");
    EXPECT_EQ(entry.working_folder, "/w");
    EXPECT_TRUE(entry.terminal);
    EXPECT_FALSE(entry.activated);
    EXPECT_EQ(entry.fields.name, "Calc");
    // The entry says calc.png; the extension is taken off.
    EXPECT_EQ(entry.fields.icon, "calc");
    EXPECT_EQ(entry.fields.location, folder + "/first/applications/calc.desktop");
    // A hyphen in an id can stand for a subfolder: vendor-app.desktop is found as
    // vendor/app.desktop. This file has CR LF line ends, and no CR may stay in the values, or exec
    // would be "app" with a CR behind it.
    ASSERT_TRUE(entry_from_file("vendor-app.desktop", &entry));
    EXPECT_EQ(entry.exec, "app");
    EXPECT_TRUE(entry.activated);
    // A hidden entry is still read with success and just marked, so the caller can tell hidden
    // from missing.
    EXPECT_TRUE(entry.hidden);
    EXPECT_EQ(entry.fields.location, folder + "/first/applications/vendor/app.desktop");
    ASSERT_TRUE(entry_from_file("later.desktop", &entry));
    EXPECT_EQ(entry.fields.location, folder + "/second/applications/later.desktop");
    // The file exists and has the right group, but its Type is Link and not Application.
    EXPECT_FALSE(entry_from_file("link.desktop", &entry));
    EXPECT_FALSE(entry_from_file("missing.desktop", &entry));
    EXPECT_FALSE(entry_from_file("../calc.desktop", &entry));
    for (const auto& [name, value] : saved) {
        (void)setenv(name.c_str(), value.c_str(), 1);
    }
    remove_tree(folder);
}

// The display check with a stand-in X client library.
x_answer answered;
// Takes the place of the function that asks the X server. It ignores both arguments and returns
// what the running row has put into answered, so no X server is needed.
x_answer stand_in_x(const char* /*display*/, x_check* /*early*/) {
    return answered;
}

TEST(Display, EachSettingJudgedAsItsSpecSays) {
    const std::string folder = make_temp_folder();
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directory(runtime);
    // Sets the mode outright, as create_directory leaves it to the umask.
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    const int compositor = start_compositor(runtime + "/wayland-0");
    write_file(folder + "/authority", "");
    // A listener that never accepts, its backlog full: one connection
    // waits in it.
    const int full = listen_on_socket(runtime + "/wayland-full", 0);
    // This connection takes the one place in the queue. Both descriptors must stay open until the
    // loop is done, or the wayland-full row would no longer meet a full backlog.
    const int waiting = connect_to_socket(runtime + "/wayland-full");
    const struct {
        const char* form;
        // A null pointer stands for a variable that is not set, here and for wayland. The runtime
        // folder is a string, and there the empty one means not set.
        const char* display;
        const char* wayland;
        std::string runtime_dir;
        x_answer x;
        // The whole message, or empty if the display can be used. An untried X over the network
        // passes, as there is no local socket to look at. If both displays fail, the two reasons
        // are joined, Wayland's first.
        std::string expected;
    } cases[] = {
        {"nothing set", nullptr, nullptr, runtime, x_answer::untried,
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"Wayland", nullptr, "wayland-0", runtime, x_answer::untried, ""},
        {"Wayland, a full backlog", nullptr, "wayland-full", runtime, x_answer::untried,
         "WAYLAND_DISPLAY=wayland-full names no running compositor (nothing answers on " + runtime +
             "/wayland-full within 3 seconds)"},
        {"Wayland, no runtime folder", nullptr, "wayland-0", "", x_answer::untried,
         "WAYLAND_DISPLAY=wayland-0 names no running compositor (XDG_RUNTIME_DIR is not set)"},
        {"Wayland, nothing there", nullptr, "wayland-9", runtime, x_answer::untried,
         "WAYLAND_DISPLAY=wayland-9 names no running compositor (nothing listens on " + runtime +
             "/wayland-9)"},
        {"X lets in", ":0", nullptr, runtime, x_answer::let_in, ""},
        {"X silent", ":0", nullptr, runtime, x_answer::silent, "DISPLAY=:0 does not answer"},
        {"X over the network refuses", "far:0", nullptr, runtime, x_answer::refused,
         "DISPLAY=far:0 cannot be reached or refuses this user"},
        {"X over the network, untried", "far:0", nullptr, runtime, x_answer::untried, ""},
        {"both gone", ":7391", "wayland-9", runtime, x_answer::refused,
         "WAYLAND_DISPLAY=wayland-9 names no running compositor (nothing listens on " + runtime +
             "/wayland-9), and DISPLAY=:7391 names no running X server (nothing listens on "
             "/tmp/.X11-unix/X7391)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        answered = c.x;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(
            check_display(c.display, c.wayland, c.runtime_dir.c_str(), nullptr, stand_in_x, nullptr).problem,
            c.expected);
        // The full backlog is given up after 3 seconds, as its message says. The limit of 4 leaves
        // a second to spare and catches a check that hangs.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
    }
    (void)close(waiting);
    (void)close(full);
    stop_compositor(compositor);
    remove_tree(folder);
}

TEST(Display, LocalXSocketNames) {
    // The socket's number is the display's alone: the screen in :1.0 is dropped, and unix: counts
    // as local. A host name, or a display that is no number, has no local socket and gives "".
    EXPECT_EQ(x_display_socket(":0"), "/tmp/.X11-unix/X0");
    EXPECT_EQ(x_display_socket(":1.0"), "/tmp/.X11-unix/X1");
    EXPECT_EQ(x_display_socket("unix:2"), "/tmp/.X11-unix/X2");
    EXPECT_EQ(x_display_socket("host:0"), "");
    EXPECT_EQ(x_display_socket(":x"), "");
}

}  // namespace
