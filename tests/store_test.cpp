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
int store(const std::string& path, int year, int month) {
    char sheet[sheet_max_bytes];
    const int length = format_sheet(sheet, year, month, compute_month_layout(year, month));
    return store_sheet_at(path.c_str(), sheet, static_cast<std::size_t>(length));
}

class Store : public ::testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
};

TEST_F(Store, WritesTheSheetAndReplacesAnEarlierOne) {
    const std::string path = folder + "/" RURURID_CALENDAR_FILE;
    write_file(path, std::string(1000, 'x'));
    ASSERT_EQ(store(path, 2003, 5), 0);
    ASSERT_EQ(store(path, 2003, 4), 0);
    EXPECT_EQ(read_file(path), read_file(FIXTURE_DIR "/april-2003.csv"));
}

TEST_F(Store, ReportsAFileThatCannotBeOpened) {
    testing::internal::CaptureStdout();
    const int status = store(folder, 2003, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File open error\n");
    EXPECT_EQ(status, 1);
}

TEST_F(Store, ReportsAWriteThatFails) {
    testing::internal::CaptureStdout();
    const int status = store("/dev/full", 2003, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File write error\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
