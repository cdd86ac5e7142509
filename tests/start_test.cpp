// start's pure parts on their own: a desktop entry's command line as GIO
// turns it into words, the plan for each application of the table, the
// associations read from a throwaway desktop, and the display check
// through its X seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "applications.hpp"
#include "associations.hpp"
#include "desktop_files.hpp"
#include "display.hpp"
#include "exec_line.hpp"
#include "key_file.hpp"
#include "mime_types.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "wayland_compositor.hpp"

namespace {

using words = std::vector<std::string>;

// Runs an Exec value through the three steps in the order they depend on: the entry's own escapes
// are undone, then the field codes are replaced, then the line is split as a shell would split it.
// Replacing before splitting is why the file has to be quoted on the way in, and why it comes out
// as one word again.
TEST(ExecLine, FieldCodesAndQuotingAsGioHasThem) {
    // The name, the icon and the entry's own path, which %c, %i and %k stand for; %i gives two
    // words, --icon and the icon.
    const entry_fields fields = {"Calc Name", "calc", "/apps/calc.desktop"};
    // A blank and an apostrophe in the path: either would break the word apart if the file were
    // put into the line unquoted.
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
    // A line without words is a failure just as an unclosed quote is, so a caller that gets true
    // has at least one word to run.
    for (const char* line : {"", "   ", "calc 'unfinished", "calc \"unfinished", "# only a comment"}) {
        SCOPED_TRACE(line);
        words split;
        EXPECT_FALSE(split_shell_words(line, &split));
    }
}

// Shows where the extra option goes: straight before the file's word, at the end if the command
// has no such word, and for a Flatpak straight after the application's id, since words before the
// id would be read by flatpak itself. The command's other words keep their order. Programs are
// recognised by the last part of their path, also behind env and its assignments, but not by a
// mere common beginning.
TEST(Applications, EachIsHandedTheSheetReadable) {
    const std::string file = "/run/nolt.csv";
    const std::string filter = libreoffice_sheet_filter;
    const struct {
        const char* form;
        words command;
        words argv;  // empty: left to the opener
        // Whether the plan asks to wait for a lock file; of these forms only the LibreOffice ones
        // do.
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
        // The empty last argument is a calc_entry in its default state, the same one the "missing"
        // case below passes. No case here needs it, as none of these applications gives way to
        // Calc.
        const launch_plan plan = plan_for(c.command, file, "nolt.csv", {});
        EXPECT_EQ(plan.argv, c.argv);
        EXPECT_EQ(plan.wait_for_lock, c.waits);
        EXPECT_EQ(plan.note, "");
        EXPECT_EQ(plan.refusal, 0);
    }
}

// Gnumeric's own command is never used. With Calc installed, Calc's command takes its place and
// gets the filter by the same rule as if it had been the default; otherwise argv stays empty, the
// refusal is 1 and the note tells the user which step is left.
TEST(Applications, GnumericGivesWayOrSaysWhatToDo) {
    const std::string file = "/run/nolt.csv";
    const std::string said =
        "Gnumeric, the desktop's application for .csv files, cannot read nolt.csv (Shift_JIS): ";
    const struct {
        const char* calc;
        // The state, the command from Calc's desktop entry and the program it leads to; only the
        // installed state carries the last two.
        calc_entry entry;
        words argv;
        const char* note;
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
        // Builds the shortest command that should lead to the row. A Flatpak id is looked for
        // after "flatpak run", so the pattern goes third there; for the other rows it is the
        // program itself, and the words after it are filler.
        EXPECT_NE(find_application({row.by == recognised_by::flatpak_id ? "flatpak" : row.pattern,
                                    row.by == recognised_by::flatpak_id ? "run" : "x", row.pattern}),
                  nullptr);
        // An application that gives way must have somewhere to go.
        if (row.option == nullptr) {
            EXPECT_FALSE(row.makes_lock);
        }
    }
}

// Associations from a desktop of the test's own, with the machine's MIME
// database for aliases and parents.
class Associations : public ::testing::Test {
protected:
    // The folder must exist before settings() is called, since the values are built from its path.
    // The variables belong to the whole process, so each old value is noted before it is replaced
    // and TearDown can keep the change from reaching later tests.
    void SetUp() override {
        SKIP_IF_MISSING(missing_mime_database());
        folder = make_temp_folder();
        std::filesystem::create_directories(folder + "/data/applications");
        std::filesystem::create_directories(folder + "/config");
        // The variables set below hide /usr/share, so the machine's MIME database has to be linked
        // into the test's own data folder to be found.
        std::filesystem::create_directory_symlink("/usr/share/mime", folder + "/data/mime");
        // The lists in the tests also name missing.desktop, which must not be added here: it
        // stands for an application that is no longer installed.
        for (const char* id : {"calc.desktop", "editor.desktop", "other.desktop"}) {
            write_file(folder + "/data/applications/" + id,
                       "[Desktop Entry]\nType=Application\nExec=/bin/true %f\n");
        }
        for (const auto& [name, value] : settings()) {
            saved.emplace_back(name, std::getenv(name) != nullptr ? std::getenv(name) : nullptr);
            (void)setenv(name, value.c_str(), 1);
        }
        (void)unsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            // Null marks a variable that was not set before. It is unset again rather than set to
            // an empty value, which is a different state of the environment.
            if (value != nullptr) {
                (void)setenv(name, value, 1);
            } else {
                (void)unsetenv(name);
            }
        }
        remove_tree(folder);
    }
    // The _DIRS variables point at the test's folder too; otherwise the system-wide lists would be
    // searched after the user's, and an application of the machine could answer where a case
    // expects none.
    std::vector<std::pair<const char*, std::string>> settings() const {
        return {{"XDG_CONFIG_HOME", folder + "/config"},
                {"XDG_CONFIG_DIRS", folder + "/config"},
                {"XDG_DATA_HOME", folder + "/data"},
                {"XDG_DATA_DIRS", folder + "/data"}};
    }
    std::string folder;
    std::vector<std::pair<const char*, const char*>> saved;
};

// The machine's MIME database, through its cache and, as where a folder
// has none, through its text files alone.
TEST_F(Associations, TypesAsSharedMimeInfoHasThem) {
    // Only the three text files are copied, so this folder has no mime.cache and the lookup has to
    // read them.
    std::filesystem::create_directories(folder + "/text/mime");
    for (const char* file : {"globs2", "aliases", "subclasses"}) {
        std::filesystem::copy_file(std::string("/usr/share/mime/") + file, folder + "/text/mime/" + file);
    }
    for (const bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "mime.cache" : "globs2, aliases, subclasses");
        (void)setenv("XDG_DATA_HOME", (folder + (cache ? "/data" : "/text")).c_str(), 1);
        (void)setenv("XDG_DATA_DIRS", (folder + (cache ? "/data" : "/text")).c_str(), 1);
        // A type that is already canonical comes back unchanged, and an alias comes back as the
        // type it stands for.
        EXPECT_EQ(canonical_type("text/csv"), "text/csv");
        EXPECT_EQ(canonical_type("text/x-comma-separated-values"), "text/csv");
        EXPECT_EQ(canonical_type("text/x-csv"), "text/csv");
        const words parents = type_and_parents("text/csv");
        ASSERT_FALSE(parents.empty());
        EXPECT_EQ(parents.front(), "text/csv");
        // The type itself must come first, but text/plain may stand anywhere after it, as the
        // machine's database decides what else is a parent.
        EXPECT_NE(std::find(parents.begin(), parents.end(), "text/plain"), parents.end());
        // A file's type by its name alone.
        const struct {
            const char* name;
            std::string type;
        } cases[] = {
            {"nolt.csv", "text/csv"},
            {"NOLT.CSV", "text/csv"},
            {"nolt.pdf", "application/pdf"},
            {"/a/b.c/x.tar.gz", "application/x-compressed-tar"},  // the longest ending
            {"x.pdf.gz", "application/x-gzpdf"},
            {"x.asc", "text/plain"},          // the heaviest of four
            {"Makefile", "text/x-makefile"},  // a whole name, case aside
            {"x.C", "text/x-c++src"},         // case that counts
            // Another pattern: the cache's on the name in lower case too.
            {"README", cache ? "text/x-readme" : "application/octet-stream"},
            {"readme", "text/x-readme"},
            {"nolt", "application/octet-stream"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // For x.tar.gz both the .gz and the .tar.gz endings match and the longer one wins; the
            // dot in the folder name b.c plays no part. NOLT.CSV matches in spite of its case, yet
            // x.C does not become plain C, so a match in the given case goes before one in lower
            // case. A name that nothing matches is application/octet-stream.
            EXPECT_EQ(type_of_name(c.name), c.type);
        }
    }
}

TEST_F(Associations, DefaultApplicationAsGioFindsIt) {
    const struct {
        const char* form;
        std::string mimeapps;  // the user's mimeapps.list
        std::string cache;     // the data folder's mimeinfo.cache
        const char* expected;
    } cases[] = {
        {"a default", "[Default Applications]\ntext/csv=calc.desktop\n", "", "calc.desktop"},
        {"a list", "[Default Applications]\ntext/csv = missing.desktop;calc.desktop;\n", "", "calc.desktop"},
        // GLib keeps the blanks around an item: no entry has that id.
        {"blanks around an item", "[Default Applications]\ntext/csv=missing.desktop; calc.desktop ;\n", "",
         ""},
        {"an alias", "[Default Applications]\ntext/x-comma-separated-values=calc.desktop\n", "",
         "calc.desktop"},
        {"the parent type", "[Default Applications]\ntext/plain=editor.desktop\n", "", "editor.desktop"},
        {"the type before its parent",
         "[Default Applications]\ntext/plain=editor.desktop\ntext/csv=calc.desktop\n", "", "calc.desktop"},
        {"a key given twice", "[Default Applications]\ntext/csv=other.desktop\ntext/csv=calc.desktop\n", "",
         "calc.desktop"},
        {"an added association", "[Added Associations]\ntext/csv=editor.desktop;\n", "", "editor.desktop"},
        {"the cache", "", "[MIME Cache]\ntext/csv=other.desktop;\n", "other.desktop"},
        {"the cache less a removed one", "[Removed Associations]\ntext/csv=other.desktop;\n",
         "[MIME Cache]\ntext/csv=other.desktop;calc.desktop;\n", "calc.desktop"},
        {"nothing", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // Both files are written anew for each case, empty ones included, so nothing is left from
        // the case before. The desktop is built only afterwards, so that it reads this case's
        // files.
        write_file(folder + "/config/mimeapps.list", c.mimeapps);
        write_file(folder + "/data/applications/mimeinfo.cache", c.cache);
        desktop_files desktop = desktop_of_environment();
        EXPECT_EQ(default_application(&desktop, "text/csv").id, c.expected);
    }
}

// Key files as GLib reads them: what a line may be, and what a value is.
TEST(KeyFile, ReadAsGLibReadsThem) {
    const struct {
        const char* form;
        const char* text;
        bool loads;
        // Blanks before the key and around the = are gone, but those after the value are kept: "
        // k = v  " is visited as "k=v  ".
        const char* keys;  // group/key=value a line, as visited
    } cases[] = {
        {"a group and a key", "[G]\nk=v\n", true, "G/k=v\n"},
        {"blanks before a line, around =, after a value", "  [G]  \n  k = v  \n", true, "G/k=v  \n"},
        {"comments and empty lines", "# c\n\n[G]\n# d\nk=v", true, "G/k=v\n"},
        {"CR LF", "[G]\r\nk=v\r\n", true, "G/k=v\n"},
        {"a key given twice, both visited", "[G]\nk=a\nk=b\n", true, "G/k=a\nG/k=b\n"},
        {"a translation", "[G]\nName[de_DE@euro]=x\n", true, "G/Name[de_DE@euro]=x\n"},
        {"an Encoding in a later group", "[A]\n[G]\nEncoding=Legacy\n", true, "G/Encoding=Legacy\n"},
        {"a key before the first group", "k=v\n[G]\n", false, ""},
        {"a line that is no key", "[G]\nno equals\n", false, ""},
        {"an empty key", "[G]\n=v\n", false, ""},
        {"text after a group", "[G] x\n", false, ""},
        {"an unclosed group", "[G\n", false, ""},
        {"an unclosed translation", "[G]\nName[de=x\n", false, ""},
        {"an Encoding other than UTF-8", "[G]\nEncoding=Legacy\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        std::string visited;
        std::string first_group;
        const bool loads = read_key_file(
            c.text,
            [&](std::string_view group, std::string_view key, std::string_view value) {
                // Each visit is added as one line, so the comparison checks the order and the
                // repeats as well as the values.
                visited += std::string(group) + "/" + std::string(key) + "=" + std::string(value) + "\n";
            },
            &first_group);
        EXPECT_EQ(loads, c.loads);
        // Keys before the faulty line may already have been visited when reading fails, so what
        // was visited is compared only for texts that load.
        if (c.loads) {
            EXPECT_EQ(visited, c.keys);
        }
    }
    std::string text;
    // The two known escapes give a blank and a single backslash. The next three are refused: \;
    // has a meaning only in a list, a backslash at the end escapes nothing, and the byte 0xFF
    // cannot occur in UTF-8.
    EXPECT_TRUE(key_file_string("a\\sb\\\\c", &text));
    EXPECT_EQ(text, "a b\\c");
    EXPECT_FALSE(key_file_string("a\\;b", &text));
    EXPECT_FALSE(key_file_string("a\\", &text));
    EXPECT_FALSE(key_file_string("\xff", &text));
    words items;
    // An escaped semicolon stays inside its item, two in a row enclose an empty item, and the
    // closing one starts no further item, so the result is four items and not five.
    EXPECT_TRUE(key_file_list("a;b\\;c;;d;", &items));
    EXPECT_EQ(items, (words{"a", "b;c", "", "d"}));
    // Blanks after the word must be allowed here, because the reader leaves them on the value.
    EXPECT_TRUE(key_file_true("true  "));
    EXPECT_TRUE(key_file_true("1"));
    EXPECT_FALSE(key_file_true("yes"));
}

// The display check with a stand-in X client library.
x_answer answered;
// Gives whatever answer the test set last, whichever display is asked for, so no X server is
// needed and each outcome can be had at will.
x_answer stand_in_x(const char* /*display*/) {
    return answered;
}

TEST(Display, EachSettingJudgedAsItsSpecSays) {
    const std::string folder = make_temp_folder();
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directory(runtime);
    // The XDG specification wants the runtime folder open to its owner alone, so the mode is set
    // outright and not left to the umask.
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    // One compositor serves all the cases: wayland-0 has a listener throughout, and wayland-9
    // never has one.
    const int compositor = start_compositor(runtime + "/wayland-0");
    write_file(folder + "/authority", "");
    const struct {
        const char* form;
        const char* display;
        const char* wayland;
        std::string runtime_dir;
        x_answer x;
        std::string expected;
    } cases[] = {
        {"nothing set", nullptr, nullptr, runtime, x_answer::untried,
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"Wayland", nullptr, "wayland-0", runtime, x_answer::untried, ""},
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
        // An empty problem means that a display can be used. An empty runtime folder is reported
        // as not set. A refusal is worded by the kind of display: far:0 may be unreachable or
        // closed to this user, while for :7391 the socket file is named, which holds as long as
        // nothing listens there.
        EXPECT_EQ(check_display(c.display, c.wayland, c.runtime_dir.c_str(), nullptr, stand_in_x).problem,
                  c.expected);
    }
    // Comes before the folder is removed, as the compositor's socket lies in it.
    stop_compositor(compositor);
    remove_tree(folder);
}

// The number after the colon picks the socket and a screen after the dot is dropped, so :1.0 gives
// X1. An empty result means that there is no local socket to look at, either because a host is
// named or because the number is not one.
TEST(Display, LocalXSocketNames) {
    EXPECT_EQ(x_display_socket(":0"), "/tmp/.X11-unix/X0");
    EXPECT_EQ(x_display_socket(":1.0"), "/tmp/.X11-unix/X1");
    EXPECT_EQ(x_display_socket("unix:2"), "/tmp/.X11-unix/X2");
    EXPECT_EQ(x_display_socket("host:0"), "");
    EXPECT_EQ(x_display_socket(":x"), "");
}

}  // namespace
