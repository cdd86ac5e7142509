// Storing the sheet's bytes whole, through the platform's store.
#include "store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "calendar.hpp"
#include "calendar_file.hpp"
#include "process.hpp"
#include "sheet.hpp"

namespace {

// Stores the sheet of the month at path; the store's status.
store_status store(const std::string& path, int year, int month) {
    char sheet[sheet_max_bytes];
    const int length = format_sheet(sheet, year, month, compute_month_layout(year, month));
    store_target target;
    const store_status found = find_target(path.c_str(), &target);
    // A failure of find_target is returned as it is and nothing is written, so an open_error seen
    // by a test may come from either call.
    return found != store_status::stored ? found
                                         : store_file(&target, sheet, static_cast<std::size_t>(length));
}

// Each test gets a folder of its own, removed even when an ASSERT ends the test early.
class Store : public ::testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
};

// The whole file is compared, so any byte of the 1000 x's or of May's sheet left past the end of
// April's would fail the test.
TEST_F(Store, WritesTheSheetAndReplacesAnEarlierOne) {
    const std::string path = folder + "/" RURURID_CALENDAR_FILE;
    write_file(path, std::string(1000, 'x'));
    ASSERT_EQ(store(path, 2003, 5), store_status::stored);
    ASSERT_EQ(store(path, 2003, 4), store_status::stored);
    EXPECT_EQ(read_file(path), read_file(FIXTURE_DIR "/april-2003.csv"));
}

// The path is the folder itself, which exists but cannot be opened for writing as a file.
TEST_F(Store, TellsOfAFileThatCannotBeOpened) {
    EXPECT_EQ(store(folder, 2003, 4), store_status::open_error);
}

// On Linux /dev/full opens normally and refuses each write with ENOSPC, so the failure comes after
// the open.
TEST_F(Store, TellsOfAWriteThatFails) {
    EXPECT_EQ(store("/dev/full", 2003, 4), store_status::write_error);
}

}  // namespace
