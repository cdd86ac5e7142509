// The packages that cpack makes, checked as a user and Debian's tools see
// them: what the .deb holds, what lintian says of it, a dpkg install into a
// throwaway root that runs and removes cleanly, and the Windows zip's .exe
// run under Wine from the unpacked folder alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "calendar_file.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "tool_runner.hpp"

namespace {

process_result run(const std::vector<std::string>& arguments, const std::string& folder = "") {
    process_request request;
    request.program = arguments[0];
    request.arguments = arguments;
    request.folder = folder;
    request.timeout_seconds = 300;
    return run_process(request);
}

// The regular files and links under root, as paths relative to it.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || entry.is_symlink()) {
            files.insert(std::filesystem::relative(entry.path(), root).string());
        }
    }
    return files;
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder();
        const process_result made =
            run({CPACK_COMMAND, "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B",
                 folder + "/out"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        deb = folder + "/out/rururid_" RURURID_VERSION "_amd64.deb";
        ASSERT_TRUE(file_exists(deb)) << made.out;
    }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
    std::string deb;
};

TEST_F(DebianPackage, HoldsWhatCmakeInstallInstalls) {
    const process_result installed =
        run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", folder + "/prefix"});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const process_result extracted = run({"dpkg-deb", "-x", deb, folder + "/extracted"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(files_under(folder + "/extracted/usr"), files_under(folder + "/prefix"));
    EXPECT_TRUE(file_exists(folder + "/extracted/usr/share/doc/rururid/copyright"));
    EXPECT_TRUE(file_exists(folder + "/extracted/usr/share/man/man1/rururid.1.gz"));

    const process_result fields = run({"dpkg-deb", "-f", deb, "Version", "Depends", "Recommends"});
    EXPECT_EQ(fields.status, 0) << fields.err;
    EXPECT_NE(fields.out.find("Version: " RURURID_VERSION "\n"), std::string::npos) << fields.out;
    // Computed from the binaries: the C library (and, in a sanitizer build,
    // the sanitizers' runtimes).
    EXPECT_NE(fields.out.find("libc6 (>= "), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Recommends: libglib2.0-0 | xdg-utils\n"), std::string::npos) << fields.out;
}

TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
    const process_result checked = run({"lintian", "--fail-on", "error,warning", deb});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    std::istringstream lines(checked.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    }
}

// dpkg into a root of the test's own: installed, the tool writes the sheet
// from any folder and finds its own start; removed, nothing of it is left.
TEST_F(DebianPackage, InstallsRunsAndRemovesCleanly) {
    const std::string root = folder + "/root";
    for (const char* sub : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/lib/dpkg/triggers"}) {
        std::filesystem::create_directories(root + sub);
    }
    write_file(root + "/var/lib/dpkg/status", "");
    // The throwaway root has no libc6 of its own to satisfy the dependency.
    const process_result installed = run({"dpkg", "--root=" + root, "--force-depends", "-i", deb});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

    std::filesystem::create_directories(folder + "/anywhere");
    process_request request;
    request.program = root + "/usr/bin/rururid";
    request.arguments = {"rururid", "2003", "4"};
    request.folder = folder + "/anywhere";
    request.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    const process_result result = run_process(request);
    EXPECT_EQ(read_file(folder + "/anywhere/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    // Its own start answered: no display to open the sheet on.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err.rfind("start: ", 0), 0U) << result.err;

    const process_result removed = run({"dpkg", "--root=" + root, "--purge", "rururid"});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    std::set<std::string> left;
    for (const std::string& file : files_under(root)) {
        if (file.rfind("var/lib/dpkg/", 0) != 0) {
            left.insert(file);
        }
    }
    EXPECT_EQ(left, std::set<std::string>{});
    for (const char* gone : {"/usr/libexec/rururid", "/usr/share/doc/rururid"}) {
        EXPECT_FALSE(std::filesystem::exists(root + gone)) << gone;
    }
}

#ifdef RURURID_WINDOWS_EXE
// The zip of the Windows build: unpacked, its .exe runs with nothing else
// beside it (Wine's own start opens the sheet with the prefix's .csv
// application).
TEST(WineZip, HoldsTheExeReadmeAndLicenceAndRunsUnpacked) {
    const std::string folder = make_temp_folder();
    const process_result made =
        run({CPACK_COMMAND, "-G", "ZIP", "--config", std::string(RURURID_WINDOWS_DIR) + "/CPackConfig.cmake",
             "-B", folder + "/out"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string zip = folder + "/out/rururid-" RURURID_VERSION "-win64.zip";
    std::filesystem::create_directories(folder + "/unpacked");
    const process_result unpacked = run({CMAKE_COMMAND, "-E", "tar", "xf", zip}, folder + "/unpacked");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const std::string top = folder + "/unpacked/rururid-" RURURID_VERSION "-win64";
    EXPECT_EQ(files_under(top), (std::set<std::string>{"LICENSE", "README.md", "rururid.exe"}));

    std::filesystem::create_directories(folder + "/run");
    process_request request;
    request.program = WINE;
    request.arguments = {"wine", top + "/rururid.exe", "2003", "4"};
    request.folder = folder + "/run";
    request.set_env = wine_environment(WINE_PREFIX);
    const process_result result = run_process(request);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    remove_tree(folder);
}
#endif

}  // namespace
