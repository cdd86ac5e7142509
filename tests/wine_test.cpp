// The Windows build on its home ground, under Wine: cmd's real start, a
// real file association, and the status as Windows reports it.
#ifdef RURURID_WINDOWS_EXE

#include <gtest/gtest.h>

#include <string>

#include "calendar_file.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "tool_runner.hpp"

namespace {

class Wine : public ::testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }

    process_request wine_request(const std::string& prefix, std::vector<std::string> arguments) {
        process_request request;
        request.program = WINE;
        request.arguments = {"wine"};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.folder = folder;
        request.set_env = wine_environment(prefix);
        return request;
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
        run_process(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib +h " RURURID_CALENDAR_FILE})).status, 0);
    const process_result result = run_process(wine_request(WINE_PREFIX, {RURURID_WINDOWS_EXE, "2003", "4"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    const process_result shown =
        run_process(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib " RURURID_CALENDAR_FILE}));
    // The attribute letters come before the file's name.
    EXPECT_NE(shown.out.substr(0, shown.out.find(':')).find('H'), std::string::npos) << shown.out;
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
