// The built tool run as a user runs it: a fresh folder, real arguments,
// its status, standard output and the bytes it leaves in nolt.csv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "reference.hpp"
#include "tool_runner.hpp"

namespace {

const char usage_text[] = "\nRURURID [year] [month]\n\nexp.\nrururid 2003 4\n";
const char earlier_sheet[] = "an earlier sheet\r\n";
const char open_in_calc_text[] =
    "File open error\nnolt.csv is open in LibreOffice: close it there, then run rururid again (if "
    "LibreOffice is "
    "not running, delete the lock file .~lock.nolt.csv# beside it)\n";

enum class folder_setup {
    fresh,          // nothing there
    earlier,        // an earlier nolt.csv that must survive a rejected run
    folder,         // nolt.csv is a folder: cannot be opened
    full_device,    // nolt.csv links to /dev/full: every flush fails
    open_in_calc,   // an earlier nolt.csv that LibreOffice has open (its lock file beside it)
    fifo,           // nolt.csv is a FIFO that nobody reads
    link_to_notes,  // nolt.csv links to notes.csv, which holds an earlier sheet
    private_sheet,  // an earlier nolt.csv with its permissions set to 0640
    null_device,    // nolt.csv links to /dev/null
};

constexpr int current_month = -1;  // expect the month of the local clock
constexpr int no_sheet = 0;        // expect the folder as it was set up

struct tool_case {
    const char* name;
    std::vector<std::string> args;
    int status = 0;  // as the parent sees it: -1 reads as 255
    const char* out = "";
    int year = 0;
    int month = no_sheet;  // 1..12, current_month or no_sheet
    folder_setup setup = folder_setup::fresh;
    const char* fake_clock = nullptr;  // a moment for faketime, native only
    const char* zone = nullptr;        // TZ for the run
    bool empty_argv = false;           // argc 0, native only
    // Shell commands that set up what the caller leaves the tool: limits,
    // ignored signals.
    const char* caller = nullptr;
    bool stdout_unread = false;  // standard output a pipe nobody reads
    bool native_only = false;
};

// What a caller leaves behind: a file size limit of 0 (with SIGXFSZ
// ignored, so that the write fails instead), or SIGCHLD ignored.
const char size_limit[] = "ulimit -f 0; trap '' XFSZ;";
const char chld_ignored[] = "trap '' CHLD;";

const std::vector<tool_case>& tool_cases() {
    static const std::vector<tool_case> cases = {
        {"April2003", {"2003", "4"}, 0, "", 2003, 4},
        {"LastMonth", {"9999", "12"}, 0, "", 9999, 12},
        {"FirstMonth", {"0", "1"}, 0, "", 0, 1},
        {"ReplacesAnEarlierSheet", {"2003", "5"}, 0, "", 2003, 5, folder_setup::earlier},
        {"MonthWithLeadingZero", {"2003", "04"}, 0, "", 2003, 4},
        {"TwoDigitYearIsNotWidened", {"03", "4"}, 0, "", 3, 4},
        {"PlusSign", {"+2003", "+4"}, 0, "", 2003, 4},
        {"TrailingText", {"2003x", "4.5"}, 0, "", 2003, 4},
        {"LeadingWhiteSpace", {" \t\n\v\f\r2003", "  4"}, 0, "", 2003, 4},
        {"MonthWrapsModulo2To32", {"2003", "4294967300"}, 0, "", 2003, 4},
        {"YearOfLettersIsYear0", {"abc", "4"}, 0, "", 0, 4},
        {"NoArgumentTakesTheClock", {}, 0, "", 0, current_month},
        {"OneArgument", {"2003"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"ThreeArguments", {"2003", "4", "5"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"Month13", {"2003", "13"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"Month0", {"2003", "0"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"MonthOfLetters", {"2003", "april"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"NegativeYear", {"-1", "4"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"Year10000", {"10000", "1"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"YearWrapsNegative", {"2147483648", "4"}, 255, usage_text, 0, no_sheet, folder_setup::earlier},
        {"TwoSigns", {"+-2003", "4"}, 0, "", 0, 4},
        {"UsageCreatesNoFile", {"2003", "13"}, 255, usage_text, 0, no_sheet},
        {"FileOpenError", {"2003", "4"}, 1, "File open error\n", 0, no_sheet, folder_setup::folder},
        {"SheetOpenInLibreOffice",
         {"2003", "5"},
         1,
         open_in_calc_text,
         0,
         no_sheet,
         folder_setup::open_in_calc},
        {"FileWriteError", {"2003", "4"}, 1, "File write error\n", 0, no_sheet, folder_setup::full_device},
        {"ClockInTokyo", {}, 0, "", 2003, 5, folder_setup::fresh, "2003-04-30 23:30:00 UTC", "JST-9"},
        {"ClockInUtc", {}, 0, "", 2003, 4, folder_setup::fresh, "2003-04-30 23:30:00 UTC", "UTC0"},
        {"ClockAtYear0", {}, 0, "", 0, 12, folder_setup::fresh, "0000-12-15 12:00:00 UTC", "UTC0"},
        {"ClockAfterYear9999", {}, 255, usage_text, 0, no_sheet, folder_setup::earlier, "+300000000000s"},
        // So far ahead that localtime cannot break the time down.
        {"ClockBeyondTheCalendar",
         {},
         255,
         usage_text,
         0,
         no_sheet,
         folder_setup::earlier,
         "+67768036191676800s"},
        {"EmptyArgumentVector", {}, 0, "", 0, current_month, folder_setup::fresh, nullptr, nullptr, true},
        {.name = "FifoWithoutReader",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::fifo,
         .native_only = true},
        {.name = "LinkStaysALink",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::link_to_notes},
        // Windows keeps no Unix permission bits and has no /dev/null.
        {.name = "PermissionsKept",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::private_sheet,
         .native_only = true},
        {.name = "NullDeviceWrittenInPlace",
         .args = {"2003", "4"},
         .month = no_sheet,
         .setup = folder_setup::null_device,
         .native_only = true},
        {.name = "SizeLimitKeepsTheEarlierSheet",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::earlier,
         .caller = size_limit},
        {.name = "UsageToAPipeNobodyReads",
         .args = {"2003", "13"},
         .status = 255,
         .month = no_sheet,
         .setup = folder_setup::earlier,
         .stdout_unread = true},
        {.name = "FileErrorToAPipeNobodyReads",
         .args = {"2003", "4"},
         .status = 1,
         .month = no_sheet,
         .setup = folder_setup::folder,
         .stdout_unread = true},
        {.name = "SheetToAPipeNobodyReads",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .stdout_unread = true},
        {.name = "CallerIgnoresSigchld",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .caller = chld_ignored,
         .native_only = true},
    };
    return cases;
}

struct tool_param {
    const tool_runner* runner;
    const tool_case* c;
};

std::vector<tool_param> tool_params() {
    std::vector<tool_param> params;
    for (const tool_runner* runner : tool_runners()) {
        for (const tool_case& c : tool_cases()) {
            if ((c.fake_clock != nullptr || c.empty_argv || c.native_only) && !runner->native) {
                continue;
            }
            params.push_back({runner, &c});
        }
    }
    return params;
}

// The local month as the tool should see it, read twice around the run so
// that a run across the turn of a month is still judged fairly.
void local_month(const char* zone, int* year, int* month) {
    if (zone != nullptr) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    *year = local->tm_year + 1900;
    *month = local->tm_mon + 1;
}

void PrintTo(const tool_param& param, std::ostream* out) {
    *out << param.runner->name << " " << param.c->name;
}

class Tool : public ::testing::TestWithParam<tool_param> {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
};

TEST_P(Tool, Case) {
    const tool_runner& runner = *GetParam().runner;
    const tool_case& c = *GetParam().c;
    const std::string sheet_path = folder + "/nolt.csv";
    switch (c.setup) {
        case folder_setup::fresh:
            break;
        case folder_setup::earlier:
            write_file(sheet_path, earlier_sheet);
            break;
        case folder_setup::open_in_calc:
            write_file(sheet_path, earlier_sheet);
            write_file(folder + "/.~lock.nolt.csv#",
                       ",someone,somehost,22.12.2026 03:11,file:///home/someone;");
            break;
        case folder_setup::folder:
            std::filesystem::create_directory(sheet_path);
            break;
        case folder_setup::full_device:
            std::filesystem::create_symlink("/dev/full", sheet_path);
            break;
        case folder_setup::fifo:
            ASSERT_EQ(mkfifo(sheet_path.c_str(), 0644), 0);
            break;
        case folder_setup::link_to_notes:
            write_file(folder + "/notes.csv", earlier_sheet);
            std::filesystem::create_symlink("notes.csv", sheet_path);
            break;
        case folder_setup::private_sheet:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chmod(sheet_path.c_str(), 0640), 0);
            break;
        case folder_setup::null_device:
            std::filesystem::create_symlink("/dev/null", sheet_path);
            break;
    }

    process_request request = tool_request(runner, c.args, folder);
    if (c.zone != nullptr) {
        request.set_env.push_back(std::string("TZ=") + c.zone);
    }
    if (c.fake_clock != nullptr) {
        request.arguments[0] = request.program;
        request.arguments.insert(request.arguments.begin(), {"faketime", c.fake_clock});
        // An offset from now, rather than a date, needs faketime's own format.
        if (c.fake_clock[0] == '+') {
            request.arguments.insert(request.arguments.begin() + 1, "-f");
        }
        request.program = "faketime";
    }
    if (c.empty_argv) {
        request.arguments.clear();
    }
    if (c.caller != nullptr) {
        request.arguments[0] = request.program;
        request.arguments.insert(request.arguments.begin(),
                                 {"sh", "-c", std::string(c.caller) + " exec \"$@\"", "sh"});
        request.program = "sh";
    }
    request.stdout_unread = c.stdout_unread;

    int year_before = 0, month_before = 0, year_after = 0, month_after = 0;
    local_month(c.zone, &year_before, &month_before);
    const process_result result = run_process(request);
    local_month(c.zone, &year_after, &month_after);

    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(without_cr(result.out, runner), c.out);
    EXPECT_EQ(result.err, "");

    if (c.month == no_sheet) {
        switch (c.setup) {
            case folder_setup::fresh:
                EXPECT_FALSE(file_exists(sheet_path));
                break;
            case folder_setup::earlier:
            case folder_setup::open_in_calc:
                EXPECT_EQ(read_file(sheet_path), earlier_sheet);
                break;
            case folder_setup::folder:
                EXPECT_TRUE(std::filesystem::is_directory(sheet_path));
                break;
            case folder_setup::full_device:
            case folder_setup::null_device:
                EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
                break;
            case folder_setup::fifo:
                EXPECT_TRUE(std::filesystem::is_fifo(sheet_path));
                break;
            case folder_setup::link_to_notes:
            case folder_setup::private_sheet:
                ADD_FAILURE() << "a case with this folder expects a sheet";
                break;
        }
    } else if (c.month == current_month) {
        const std::string sheet = read_file(sheet_path);
        EXPECT_TRUE(sheet == reference_sheet(year_before, month_before) ||
                    sheet == reference_sheet(year_after, month_after));
    } else {
        EXPECT_EQ(read_file(sheet_path), reference_sheet(c.year, c.month));
    }
    if (c.setup == folder_setup::link_to_notes) {
        EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
    }
    if (c.setup == folder_setup::private_sheet) {
        EXPECT_EQ(std::filesystem::status(sheet_path).permissions(), std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_write |
                                                                         std::filesystem::perms::group_read);
    }
    // Nothing but what the case put there and the sheet: no temporary file
    // is left by a run, failed or not.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "nolt.csv" || name == "notes.csv" || name == ".~lock.nolt.csv#" ||
                    name == "nolt.csv.record")
            << name;
    }
}

// Two runs at once in one folder, February 2003 and October 2004, again
// and again: nolt.csv is always one whole sheet of one of them, and so is
// what each opener is handed.
class ToolRace : public ::testing::TestWithParam<const tool_runner*> {};

TEST_P(ToolRace, RunsAtOnceLeaveOneWholeSheet) {
    const tool_runner& runner = *GetParam();
    const std::string folder = make_temp_folder();
    const std::string sheets = folder + "/opened";
    std::filesystem::create_directories(folder + "/run");
    std::filesystem::create_directories(folder + "/bin");
    std::filesystem::create_directories(sheets);
    // The native stand-in start keeps a copy of what it was handed; Wine's
    // recorder keeps one beside the sheet, which the next run overwrites.
    write_file(folder + "/bin/start", "#!/bin/sh\ncp nolt.csv \"$(mktemp '" + sheets + "/XXXXXX')\"\n", true);
    const std::string february = reference_sheet(2003, 2);
    const std::string october = reference_sheet(2004, 10);
    const int pairs = runner.native ? 100 : 10;
    for (int pair = 0; pair < pairs; ++pair) {
        process_request first = tool_request(runner, {"2003", "2"}, folder + "/run");
        process_request second = tool_request(runner, {"2004", "10"}, folder + "/run");
        if (runner.native) {
            first.set_env.push_back("PATH=" + folder + "/bin:" + inherited_path());
            second.set_env.push_back("PATH=" + folder + "/bin:" + inherited_path());
        }
        process_result first_result;
        std::thread other([&] { first_result = run_process(first); });
        const process_result second_result = run_process(second);
        other.join();
        ASSERT_EQ(first_result.status, 0) << first_result.out << first_result.err;
        ASSERT_EQ(second_result.status, 0) << second_result.out << second_result.err;
        const std::string sheet = read_file(folder + "/run/nolt.csv");
        ASSERT_TRUE(sheet == february || sheet == october) << "pair " << pair << ":\n" << sheet;
    }
    if (runner.native) {
        int opened = 0;
        for (const auto& entry : std::filesystem::directory_iterator(sheets)) {
            const std::string sheet = read_file(entry.path().string());
            EXPECT_TRUE(sheet == february || sheet == october) << sheet;
            ++opened;
        }
        EXPECT_EQ(opened, 2 * pairs);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/run")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "nolt.csv" || name == "nolt.csv.record") << name;
    }
    remove_tree(folder);
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolRace, ::testing::ValuesIn(tool_runners()),
                         [](const ::testing::TestParamInfo<const tool_runner*>& info) {
                             return info.param->name;
                         });

INSTANTIATE_TEST_SUITE_P(Runs, Tool, ::testing::ValuesIn(tool_params()),
                         [](const ::testing::TestParamInfo<tool_param>& info) {
                             return info.param.runner->name + "_" + info.param.c->name;
                         });

}  // namespace
