// The sheet opened as a person sees it: a real X server (Xvfb) with a window
// manager, a private session bus, and LibreOffice Calc as the .csv
// application of a throwaway home with a fresh profile. The cells are read
// back from Calc's window through the clipboard.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calendar_file.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "reference.hpp"

namespace {

// The title of Calc's window on the sheet, as xdotool searches it: the
// file's name, then (LibreOffice 7.4 puts a hyphen before its name, 26.8 an
// em dash) Calc's.
std::string sheet_window() {
    return "^" + regex_quoted(RURURID_CALENDAR_FILE) + " .+ LibreOffice Calc$";
}

class CalcDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder();
        for (const char* sub : {"/home/.config", "/home/.local/share", "/runtime", "/april", "/other"}) {
            std::filesystem::create_directories(folder + sub);
        }
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        write_file(folder + "/home/.config/mimeapps.list",
                   "[Default Applications]\ntext/csv=libreoffice-calc.desktop\n");

        process_request xvfb =
            desktop_request("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        std::string number;
        xvfb_pid = start_x_server(xvfb, folder + "/xvfb.out", &number);
        ASSERT_FALSE(number.empty()) << read_file(folder + "/xvfb.out");
        display = ":" + number;
        bus_pid =
            start_background(desktop_request("dbus-daemon", {"--session", "--nofork", "--address=" + bus()}),
                             folder + "/bus.out");
        window_manager_pid = start_background(desktop_request("openbox", {}), folder + "/openbox.out");
        for (int i = 0; i < 100 && !file_exists(folder + "/runtime/bus"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void TearDown() override {
        // Calc runs on its own, away from this process: found by the home
        // it was given, ended by its id.
        for (int pid : processes_with_env("HOME=" + folder + "/home")) {
            if (pid != xvfb_pid && pid != bus_pid && pid != window_manager_pid) {
                kill_leaving_nothing(pid);
            }
        }
        stop_background(window_manager_pid);
        stop_background(bus_pid);
        stop_background(xvfb_pid);
        remove_tree(folder);
    }

    std::string bus() const { return "unix:path=" + folder + "/runtime/bus"; }

    process_request desktop_request(const std::string& program, const std::vector<std::string>& args) const {
        process_request request;
        request.program = program;
        request.arguments = {program};
        request.arguments.insert(request.arguments.end(), args.begin(), args.end());
        request.folder = folder;
        request.set_env = {"HOME=" + folder + "/home",
                           "XDG_CONFIG_HOME=" + folder + "/home/.config",
                           "XDG_DATA_HOME=" + folder + "/home/.local/share",
                           "XDG_CACHE_HOME=" + folder + "/home/.cache",
                           "XDG_RUNTIME_DIR=" + folder + "/runtime",
                           "XDG_DATA_DIRS=/usr/local/share:/usr/share",
                           "DISPLAY=" + display,
                           "DBUS_SESSION_BUS_ADDRESS=" + bus(),
                           "LANG=C.UTF-8"};
        request.unset_env = {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "SESSION_MANAGER"};
        request.timeout_seconds = 60;
        return request;
    }

    process_result rururid(const std::string& where, const std::vector<std::string>& args) const {
        process_request request = desktop_request(RURURID_EXE, args);
        request.arguments[0] = "rururid";
        request.folder = folder + where;
        return run_process(request);
    }

    std::string x(const std::string& program, const std::vector<std::string>& args) const {
        return run_process(desktop_request(program, args)).out;
    }

    // The names of the windows up, one a line, to say what came up where
    // the sheet's did not.
    std::string window_names() const {
        std::string names;
        for (const std::string& id : windows(".")) {
            names += "\n  " + x("xdotool", {"getwindowname", id});
        }
        return names.empty() ? " none" : names;
    }

    std::set<std::string> windows(const std::string& name) const {
        std::set<std::string> ids;
        const std::string out = x("xdotool", {"search", "--onlyvisible", "--name", name});
        for (std::size_t begin = 0; begin < out.size();) {
            std::size_t end = out.find('\n', begin);
            if (end == std::string::npos) {
                end = out.size();
            }
            if (end > begin) {
                ids.insert(out.substr(begin, end - begin));
            }
            begin = end + 1;
        }
        return ids;
    }

    // Waits for a Calc window on nolt.csv that is not among known, while
    // watching that no Text Import dialog ever comes up; then closes the
    // dialog that a fresh profile shows. The new window's id, or "".
    std::string wait_for_sheet_window(const std::set<std::string>& known) {
        std::string found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (found.empty() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(windows("Text Import"), std::set<std::string>{});
            for (const std::string& id : windows(sheet_window())) {
                if (known.count(id) == 0) {
                    found = id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(windows("Text Import"), std::set<std::string>{});
            // What a fresh profile shows first: the Tip of the Day (7.4) or
            // a welcome dialog (26.8).
            for (const std::string& dialog : windows("^(Tip of the Day|Welcome to LibreOffice)")) {
                x("xdotool", {"windowactivate", "--sync", dialog, "key", "Escape"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return found;
    }

    // The text of a cell, reached with keys from A1 and copied.
    std::string cell(const std::string& window, const std::vector<std::string>& moves) {
        std::vector<std::string> args = {"windowactivate", "--sync", window,     "key",
                                         "--delay",        "80",     "ctrl+Home"};
        args.insert(args.end(), moves.begin(), moves.end());
        args.emplace_back("ctrl+c");
        // A marker on the clipboard first, so that a copy that did not
        // happen cannot pass for the cell; its owner quits once Calc copies.
        write_file(folder + "/marker", "(nothing copied)");
        const int marker =
            start_background(desktop_request("xclip", {"-selection", "clipboard", "-i", folder + "/marker"}),
                             folder + "/xclip.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x("xdotool", args);
        std::string text;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            text = x("xclip", {"-selection", "clipboard", "-o"});
            if (text != "(nothing copied)") {
                break;
            }
        }
        stop_background(marker);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

    void screenshot(const std::string& name) const {
        x("import", {"-window", "root", std::string(BUILD_DIR) + "/desktop-" + name + ".png"});
    }

    std::string folder;
    std::string display;
    int xvfb_pid = -1;
    int bus_pid = -1;
    int window_manager_pid = -1;
};

// A person's afternoon: April opens as a sheet; a second sheet from another
// folder opens while Calc is running; May asked for in the first folder
// while April is still open there is refused, not silently hidden.
TEST_F(CalcDesktop, SheetsOpenInCalcWithoutAnImportDialog) {
    // After LibreOffice's end, its lock is seen to be left by it.
    SKIP_IF_MISSING(missing(need::every_process));
    const process_result april = rururid("/april", {"2003", "4"});
    EXPECT_EQ(april.status, 0) << april.out << april.err;
    EXPECT_EQ(april.out, "");
    EXPECT_LT(april.seconds, 10.0);
    const std::string april_window = wait_for_sheet_window({});
    ASSERT_NE(april_window, "") << "no Calc window on " RURURID_CALENDAR_FILE " came up; the windows up:"
                                << window_names();
    EXPECT_EQ(cell(april_window, {}), "2003年");
    EXPECT_EQ(cell(april_window, {"Right"}), "4月");
    EXPECT_EQ(cell(april_window, {"Down", "Down"}), "日");
    EXPECT_EQ(cell(april_window, {"Down", "Down", "Right", "Right", "Right", "Right", "Right", "Right"}),
              "土");
    EXPECT_EQ(cell(april_window, {"Down", "Down", "Down", "Down", "Right", "Right"}), "1");
    EXPECT_EQ(cell(april_window, {"Down", "Down", "Down", "Down", "Down",  "Down",  "Down", "Down",
                                  "Down", "Down", "Down", "Down", "Down",  "Down",  "Down", "Down",
                                  "Down", "Down", "Down", "Down", "Right", "Right", "Right"}),
              "30");
    screenshot("april-2003");

    const process_result february = rururid("/other", {"2004", "2"});
    EXPECT_EQ(february.status, 0) << february.out << february.err;
    EXPECT_LT(february.seconds, 10.0);
    const std::string february_window = wait_for_sheet_window({april_window});
    ASSERT_NE(february_window, "") << "no second Calc window on " RURURID_CALENDAR_FILE
                                      " came up; the windows up:"
                                   << window_names();
    EXPECT_EQ(cell(february_window, {}), "2004年");
    EXPECT_EQ(cell(february_window, {"Down", "Down", "Down", "Down"}), "1");  // a Sunday
    screenshot("february-2004");

    const process_result may = rururid("/april", {"2003", "5"});
    EXPECT_EQ(may.status, 1);
    EXPECT_EQ(may.out, "File open error\n" RURURID_CALENDAR_FILE
                       " is open in LibreOffice: close it there, then run rururid again (if "
                       "LibreOffice is not running, delete the lock file .~lock." RURURID_CALENDAR_FILE
                       "# beside it)\n");
    EXPECT_EQ(read_file(folder + "/april/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    EXPECT_EQ(cell(april_window, {"Right"}), "4月");
    EXPECT_EQ(windows("Text Import"), std::set<std::string>{});

    // LibreOffice ended as by a crash leaves its lock behind, which holds
    // nothing any more: May is written, and the user is told what to choose
    // when LibreOffice offers to recover April.
    ASSERT_TRUE(file_exists(folder + "/april/.~lock." RURURID_CALENDAR_FILE "#"));
    for (int pid : processes_with_env("HOME=" + folder + "/home")) {
        if (pid != xvfb_pid && pid != bus_pid && pid != window_manager_pid) {
            kill_leaving_nothing(pid);
        }
    }
    for (int i = 0; i < 100 && !windows(sheet_window()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(file_exists(folder + "/april/.~lock." RURURID_CALENDAR_FILE "#"));
    const process_result after_crash = rururid("/april", {"2003", "5"});
    EXPECT_EQ(after_crash.out, "");
    EXPECT_NE(after_crash.err.find("start: LibreOffice ended with " RURURID_CALENDAR_FILE
                                   " open: when it offers to recover it, choose Discard"),
              std::string::npos)
        << after_crash.err;
    EXPECT_EQ(read_file(folder + "/april/" RURURID_CALENDAR_FILE), reference_sheet(2003, 5));
}

// A LibreOffice that takes a moment to start (a slow disk, a cold cache):
// the tool does not wait for it beyond its grace, and the sheet still comes
// up straight once it is there.
TEST_F(CalcDesktop, ASlowLibreOfficeStillGetsTheSheetStraight) {
    std::filesystem::create_directories(folder + "/slow");
    std::filesystem::create_directories(folder + "/home/.local/share/applications");
    write_file(folder + "/slow/libreoffice", "#!/bin/sh\nsleep 12\nexec /usr/bin/libreoffice \"$@\"\n", true);
    write_file(folder + "/home/.local/share/applications/libreoffice-calc.desktop",
               "[Desktop Entry]\nType=Application\nName=LibreOffice Calc\nExec=" + folder +
                   "/slow/libreoffice --calc %U\nMimeType=text/csv;\n");
    const process_result april = rururid("/april", {"2003", "4"});
    EXPECT_EQ(april.status, 0) << april.out << april.err;
    // It is left to start on its own.
    EXPECT_LT(april.seconds, 10.0);
    const std::string window = wait_for_sheet_window({});
    ASSERT_NE(window, "") << "no Calc window on " RURURID_CALENDAR_FILE " came up; the windows up:"
                          << window_names();
    EXPECT_EQ(cell(window, {}), "2003年");
    EXPECT_EQ(cell(window, {"Down", "Down", "Down", "Down", "Right", "Right"}), "1");
    screenshot("slow-april-2003");
}

}  // namespace
