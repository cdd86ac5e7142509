// The Windows build on its home ground, under Wine: cmd's real start, a
// real file association, and the status as Windows reports it.
#ifdef RURURID_WINDOWS_EXE

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calendar_file.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "tool_runner.hpp"

namespace {

class Wine : public ::testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }

    process_request wine_request(const std::string& prefix, const std::vector<std::string>& program) const {
        return ::wine_request(prefix, program, folder);
    }

    std::string folder;
};

TEST_F(Wine, StartHandsTheSheetToTheApplicationForCsv) {
    const process_result result = run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"}));
    EXPECT_EQ(result.status, 0) << result.err;
    // start returns before the application has done its work.
    const std::string sheet = reference_sheet(2003, 4);
    EXPECT_EQ(wait_for_file(folder + "/" RURURID_CALENDAR_FILE ".record", 30),
              windows_path(folder + "/" RURURID_CALENDAR_FILE) + "\n" + windows_path(folder) + "\n" + sheet);
    EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), sheet);
}

TEST_F(Wine, WithoutAnApplicationForCsvTheToolEndsWithStartsStatus) {
    const process_result result =
        run_process(wine_request(WINE_BARE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
}

// What ReplaceFile keeps of the earlier sheet, as far as Wine keeps it:
// its attributes (Wine holds them in user.DOSATTRIB), hidden here.
TEST_F(Wine, AReplacedSheetKeepsItsAttributes) {
    write_file(folder + "/" RURURID_CALENDAR_FILE, "an earlier sheet\r\n");
    ASSERT_EQ(
        run_set_up_step(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib +h " RURURID_CALENDAR_FILE})).status,
        0);
    const process_result result = run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    const process_result shown =
        run_process(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib " RURURID_CALENDAR_FILE}));
    // The attribute letters come before the file's name.
    EXPECT_NE(shown.out.substr(0, shown.out.find(':')).find('H'), std::string::npos) << shown.out;
}

// A sheet in a folder whose name is as long as Wine lets a current folder's
// be (MAX_PATH less "\\" and the NUL: Z: and 255 characters), where the
// system gives no final path of the sheet: the name is told to be no link,
// and the sheet is replaced whole, not written in place. Wine's start
// gives up on a name beyond MAX_PATH, as Windows' shell may, with 1.
TEST_F(Wine, ASheetInAFolderAtThePathLimitIsReplaced) {
    std::string work = folder + "/near-the-limit";
    while (work.size() + 1 < 255) {
        work.push_back('/');
        work.append(std::min<std::size_t>(200, 255 - work.size()), 'd');
    }
    ASSERT_EQ(work.size(), 255U);
    std::filesystem::create_directories(work);
    const std::string sheet = work + "/" RURURID_CALENDAR_FILE;
    write_file(sheet, "an earlier sheet\r\n");
    struct stat before = {};
    ASSERT_EQ(stat(sheet.c_str(), &before), 0);
    process_request request = wine_request(WINE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"});
    request.folder = work;
    const process_result result = run_process(request);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    EXPECT_EQ(result.out.find("File open error"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("File write error"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(sheet), reference_sheet(2003, 4));
    struct stat after = {};
    ASSERT_EQ(stat(sheet.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // Nothing beside the sheet but, where Wine's start gets as far as the
    // application (Debian 13's does), its record.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        names.insert(entry.path().filename().string());
    }
    names.erase(RURURID_CALENDAR_FILE ".record");
    EXPECT_EQ(names, std::set<std::string>{RURURID_CALENDAR_FILE});
}

// What Explorer's Properties show of each program, read as Windows reads
// them (VerQueryValue), and the manifest that its loader reads: the
// version, the name, the licence, and names beyond MAX_PATH let in.
TEST_F(Wine, ProgramsCarryTheirVersionNameAndLicenceAndLetLongNamesIn) {
    std::string fixed = RURURID_VERSION;
    for (int parts = static_cast<int>(std::count(fixed.begin(), fixed.end(), '.')) + 1; parts < 4; ++parts) {
        fixed += ".0";
    }
    for (const auto& [program, name] :
         {std::pair<std::string, std::string>{RURURID_WINDOWS_EXE, "rururid"},
          std::pair<std::string, std::string>{RURURID_PRINT_WINDOWS_EXE, "rururid-print"}}) {
        SCOPED_TRACE(name);
        const process_result shown =
            run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_PROPERTIES, windows_path(program)}));
        ASSERT_EQ(shown.status, 0) << shown.err;
        std::string out;
        std::remove_copy(shown.out.begin(), shown.out.end(), std::back_inserter(out), '\r');
        for (const std::string& line :
             {"FixedFileVersion: " + fixed + "\n", std::string("FileVersion: " RURURID_VERSION "\n"),
              std::string("ProductVersion: " RURURID_VERSION "\n"), std::string("ProductName: rururid\n"),
              "InternalName: " + name + "\n", "OriginalFilename: " + name + ".exe\n",
              std::string("CompanyName: The rururid developers\n"),
              std::string("LegalCopyright: Copyright (c) 2026 The rururid developers; MIT License\n")}) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
        }
        EXPECT_NE(out.find("FileDescription: The month as a "), std::string::npos) << out;
        const std::size_t settings = out.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
        ASSERT_NE(settings, std::string::npos) << out;
        EXPECT_NE(
            out.find("<windowsSettings>\n      <longPathAware "
                     "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
                     settings),
            std::string::npos)
            << out;
    }
}

// A program that looks the sheet up by its name, again and again, for the
// whole of a test; started in folder, it says how often the name led to
// nothing once stop() is called.
struct looker {
    std::string folder;
    int pid = -1;

    looker(const process_request& request) : folder(request.folder) {
        pid = start_background(request, folder + "/looker.out");
        for (int i = 0; i < 3000 && read_file(folder + "/looker.out").find("looking") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~looker() { stop_background(pid); }

    // How many looks, and how many of them missed.
    std::pair<unsigned long long, unsigned long long> stop() {
        write_file(folder + "/stop", "");
        std::string said;
        for (int i = 0;
             i < 3000 && (said = read_file(folder + "/looker.out")).find("misses") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::size_t looks = said.find("looks ");
        const std::size_t misses = said.find(" misses ");
        if (looks == std::string::npos || misses == std::string::npos) {
            ADD_FAILURE() << "the looker said: " << said;
            return {0, 0};
        }
        return {std::stoull(said.substr(looks + 6)), std::stoull(said.substr(misses + 8))};
    }
};

const tool_runner& wine_runner() {
    const auto& runners = tool_runners();
    return **std::find_if(runners.begin(), runners.end(),
                          [](const tool_runner* runner) { return !runner->native; });
}

// While runs replace the sheet, one after another and eight at once, a
// program that looks it up by its name never finds it missing, and every
// run ends well: its start finds the sheet, and the sheet is whole.
TEST_F(Wine, TheSheetsNameIsNeverMissingWhileRunsReplaceIt) {
    const std::string sheet = folder + "/" RURURID_CALENDAR_FILE;
    const std::string february = reference_sheet(2003, 2);
    const std::string october = reference_sheet(2004, 10);
    write_file(sheet, february);
    looker look(wine_request(WINE_PREFIX, {RURURID_WINDOWS_LOOKER, RURURID_CALENDAR_FILE, "stop"}));
    for (int run = 0; run < 20; ++run) {
        const process_result result =
            run_tool(wine_runner(), tool_request(wine_runner(),
                                                 run % 2 == 0 ? std::vector<std::string>{"2004", "10"}
                                                              : std::vector<std::string>{"2003", "2"},
                                                 folder));
        ASSERT_EQ(result.status, 0) << "run " << run << ": " << result.out << result.err;
        ASSERT_EQ(read_file(sheet), run % 2 == 0 ? october : february) << "run " << run;
    }
    for (int round = 0; round < 10; ++round) {
        std::vector<process_result> results(8);
        std::vector<std::thread> runs;
        runs.reserve(results.size());
        for (std::size_t run = 0; run < results.size(); ++run) {
            runs.emplace_back([&, run] {
                results[run] =
                    run_tool(wine_runner(), tool_request(wine_runner(),
                                                         run % 2 == 0 ? std::vector<std::string>{"2004", "10"}
                                                                      : std::vector<std::string>{"2003", "2"},
                                                         folder));
            });
        }
        for (std::thread& run : runs) {
            run.join();
        }
        for (const process_result& result : results) {
            EXPECT_EQ(result.status, 0) << "round " << round << ": " << result.out << result.err;
        }
        const std::string now = read_file(sheet);
        ASSERT_TRUE(now == february || now == october) << "round " << round << ":\n" << now;
    }
    const auto [looks, misses] = look.stop();
    EXPECT_GT(looks, 1000U);
    EXPECT_EQ(misses, 0U) << "of " << looks << " looks";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == RURURID_CALENDAR_FILE || name == RURURID_CALENDAR_FILE ".record" ||
                    name == "stop" || name == "looker.out")
            << name;
    }
}

// What ReplaceFile kept, the new sheet is given before it takes the name:
// the earlier sheet's ACL, as Windows reads it (here one without the
// entry for everyone that Wine reads in mode 0644, from mode 0600).
TEST_F(Wine, AReplacedSheetKeepsItsAcl) {
    const std::string sheet = folder + "/" RURURID_CALENDAR_FILE;
    write_file(sheet, "an earlier sheet\r\n");
    ASSERT_EQ(chmod(sheet.c_str(), 0600), 0);
    struct stat before = {};
    ASSERT_EQ(stat(sheet.c_str(), &before), 0);
    const process_result acl =
        run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_ACL, RURURID_CALENDAR_FILE}));
    ASSERT_EQ(acl.status, 0);
    // Not what a new file gets there.
    write_file(folder + "/new.csv", "");
    const process_result new_file = run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_ACL, "new.csv"}));
    std::filesystem::remove(folder + "/new.csv");
    ASSERT_NE(new_file.out, acl.out);
    const process_result result = run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"}));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(sheet), reference_sheet(2003, 4));
    struct stat after = {};
    ASSERT_EQ(stat(sheet.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    const process_result kept =
        run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_ACL, RURURID_CALENDAR_FILE}));
    EXPECT_EQ(kept.out, acl.out);
}

TEST_F(Wine, CmdSeesTheUsageStatusAsMinusOne) {
    const std::string tool = windows_path(RURURID_WINDOWS_EXE);
    const process_result result =
        // Delayed expansion: cmd expands %ERRORLEVEL% as it reads the whole
        // line, before the tool has run (Windows' cmd, and Wine's from 10).
        run_process(wine_request(WINE_PREFIX, {"cmd", "/v:on", "/c", tool + " 2003 13 & echo !ERRORLEVEL!"}));
    EXPECT_EQ(result.out,
              "\r\nRURURID [year] [month]\r\n\r\nexp.\r\nrururid 2003 4\r\n"
              "-1\r\n");
}

}  // namespace

#endif
