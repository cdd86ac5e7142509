// The packages that cpack makes, checked as a user and the distributions'
// tools see them (and the Debian source package, as dpkg-source makes it):
// what the .deb holds, what lintian says of it, its
// programs hardened, a dpkg install into a throwaway root that runs and
// removes cleanly; the RPM's files, tags, programs and rpmlint's word on
// it; two builds of one commit in other folders at other times, under
// other umasks, giving the same bytes; and the Windows zip's .exe run
// under Wine from the unpacked folder alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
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
#include "tool_runner.hpp"

namespace {

// Every run packs with the times cpack finds itself, whatever the caller's
// environment says; under the test process's umask unless given one.
process_result run(const std::vector<std::string>& arguments, const std::string& folder = "",
                   const std::vector<std::string>& env = {}, int umask = -1) {
    process_request request;
    request.program = arguments[0];
    request.arguments = arguments;
    request.folder = folder;
    request.set_env = env;
    request.unset_env = {"SOURCE_DATE_EPOCH"};
    request.timeout_seconds = 300;
    request.umask = umask;
    return run_process(request);
}

constexpr const char* deb_name = "rururid_" RURURID_VERSION "_" RURURID_DEB_ARCHITECTURE ".deb";
constexpr const char* rpm_name = "rururid-" RURURID_VERSION "-1." RURURID_RPM_ARCHITECTURE ".rpm";

// The regular files and links under root, as paths relative to it.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Lexically: relative() would follow a link to the file it names.
        if (!entry.is_directory() || entry.is_symlink()) {
            files.insert(entry.path().lexically_relative(root).string());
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
        deb = folder + "/out/" + deb_name;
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

// Why the programs of this build are not hardened, or "": its builder's own
// flags, a sanitizer's build, or one without the optimiser that
// _FORTIFY_SOURCE needs.
constexpr const char* not_hardened =
    RURURID_HARDENED != 0
        ? ""
        : "this build is not hardened (the builder's own flags, sanitizers or no optimiser)";

// The programs of an unpacked package (every executable file under root),
// as hardening-check sees them: a position-independent executable, stack
// protected, the C library's checked calls, relocations read-only and
// every symbol bound at start-up.
void expect_hardened(const std::string& root) {
    std::set<std::string> programs;
    for (const std::string& file : files_under(root)) {
        const std::filesystem::path path = std::filesystem::path(root) / file;
        if (!std::filesystem::is_symlink(path) &&
            (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec) !=
                std::filesystem::perms::none) {
            programs.insert(file);
        }
    }
    EXPECT_GE(programs.size(), 2U);
    for (const std::string& program : programs) {
        const process_result checked =
            run({"hardening-check", (std::filesystem::path(root) / program).string()});
        for (const std::string property :
             {"Position Independent Executable", "Stack protected", "Fortify Source functions",
              "Read-only relocations", "Immediate binding"}) {
            const std::size_t at = checked.out.find(" " + property + ": ");
            ASSERT_NE(at, std::string::npos) << property << "\n" << checked.out << checked.err;
            const std::size_t value = at + property.size() + 3;
            EXPECT_EQ(checked.out.compare(value, 3, "yes"), 0)
                << program << ": " << checked.out.substr(at, 80);
        }
    }
}

TEST_F(DebianPackage, ProgramsAreHardened) {
    SKIP_IF_MISSING(not_hardened);
    const process_result extracted = run({"dpkg-deb", "-x", deb, folder + "/extracted"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    expect_hardened(folder + "/extracted");
}

// dpkg into a root of the test's own: installed, the tool writes the sheet
// from any folder and finds its own start; removed, nothing of it is left.
TEST_F(DebianPackage, InstallsRunsAndRemovesCleanly) {
    SKIP_IF_MISSING(missing(need::root));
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
    // rururid-print beside it, the same way.
    request.program = root + "/usr/bin/rururid-print";
    request.arguments[0] = "rururid-print";
    const process_result printed = run_process(request);
    EXPECT_EQ(read_file(folder + "/anywhere/" RURURID_PAGE_FILE).compare(0, 9, "%PDF-1.4\n"), 0);
    EXPECT_EQ(printed.status, 1) << printed.err;
    EXPECT_EQ(printed.err.rfind("start: no display to open " RURURID_PAGE_FILE, 0), 0U) << printed.err;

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

// The lines of text, without their ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The files of an RPM, unpacked into the folder into.
void unpack_rpm(const std::string& rpm, const std::string& into) {
    const process_result payload = run({"rpm2cpio", rpm});
    ASSERT_EQ(payload.status, 0) << payload.err;
    write_file(into + ".cpio", payload.out);
    std::filesystem::create_directories(into);
    const process_result unpacked =
        run({"cpio", "-i", "-d", "--quiet", "--force-local", "--file=" + into + ".cpio"}, into);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
}

// The RPM beside the .deb, from one cpack run.
class RpmPackage : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_folder();
        const process_result made =
            run({CPACK_COMMAND, "-G", "DEB;RPM", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake",
                 "-B", folder + "/out"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        deb = folder + "/out/" + deb_name;
        rpm = folder + "/out/" + rpm_name;
        ASSERT_TRUE(file_exists(deb)) << made.out;
        ASSERT_TRUE(file_exists(rpm)) << made.out;
    }
    void TearDown() override { remove_tree(folder); }
    std::string folder;
    std::string deb;
    std::string rpm;
};

// The same files as the .deb, and of the folders only its own two: the
// others belong to the system.
TEST_F(RpmPackage, HoldsTheDebiansFilesAndOwnsOnlyItsOwnFolders) {
    ASSERT_NO_FATAL_FAILURE(unpack_rpm(rpm, folder + "/rpm"));
    const process_result extracted = run({"dpkg-deb", "-x", deb, folder + "/deb"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    const std::set<std::string> files = files_under(folder + "/deb/usr");
    EXPECT_EQ(files_under(folder + "/rpm/usr"), files);

    std::set<std::string> expected = {"/usr/libexec/rururid", "/usr/share/doc/rururid"};
    for (const std::string& file : files) {
        expected.insert("/usr/" + file);
    }
    const process_result owned = run({"rpm", "-qlp", rpm});
    ASSERT_EQ(owned.status, 0) << owned.err;
    const std::vector<std::string> listed = lines_of(owned.out);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

TEST_F(RpmPackage, ProgramsAreHardened) {
    SKIP_IF_MISSING(not_hardened);
    ASSERT_NO_FATAL_FAILURE(unpack_rpm(rpm, folder + "/rpm"));
    expect_hardened(folder + "/rpm");
}

// The summary and description are the .deb's; the dependencies rpmbuild's
// own, from the binaries.
TEST_F(RpmPackage, TellsWhatItIsAndWhoMadeIt) {
    const process_result fields = run({"dpkg-deb", "-f", deb, "Description"});
    ASSERT_EQ(fields.status, 0) << fields.err;
    const std::vector<std::string> lines = lines_of(fields.out);
    ASSERT_GE(lines.size(), 2U) << fields.out;
    std::string summary = lines[0];
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string description;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 1 + 79U) << lines[i];
        // A line of a full stop alone is an empty line of the description.
        description += (lines[i] == " ." ? "" : lines[i].substr(1)) + "\n";
    }

    const process_result tags =
        run({"rpm", "-qp", "--qf",
             "%{NAME}\n%{VERSION}\n%{LICENSE}\n%{PACKAGER}\n%{SUMMARY}\n%{DESCRIPTION}\n", rpm});
    ASSERT_EQ(tags.status, 0) << tags.err;
    EXPECT_EQ(tags.out, "rururid\n" RURURID_VERSION "\nMIT AND OFL-1.1\n" RURURID_MAINTAINER "\n" + summary +
                            "\n" + description);

    const process_result needs = run({"rpm", "-qpR", rpm});
    ASSERT_EQ(needs.status, 0) << needs.err;
    EXPECT_NE(needs.out.find("libc.so.6"), std::string::npos) << needs.out;
}

// The copyright (which holds both licences) and the font's licence are its
// licence files, not only documentation; it has no prefix to be moved to
// (rpm --prefix) and recommends the .deb's openers by the names the RPM
// distributions know them.
TEST_F(RpmPackage, ListsItsLicencesStaysWhereItIsPutAndRecommendsAnOpener) {
    const process_result licences = run({"rpm", "-qpL", rpm});
    ASSERT_EQ(licences.status, 0) << licences.err;
    const std::vector<std::string> listed = lines_of(licences.out);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"/usr/share/doc/rururid/OFL.txt", "/usr/share/doc/rururid/copyright"}));

    const process_result prefixes = run({"rpm", "-qp", "--qf", "[%{PREFIXES}\n]", rpm});
    ASSERT_EQ(prefixes.status, 0) << prefixes.err;
    EXPECT_EQ(prefixes.out, "");

    const process_result recommends = run({"rpm", "-qp", "--recommends", rpm});
    ASSERT_EQ(recommends.status, 0) << recommends.err;
    EXPECT_EQ(recommends.out, sizeof(void*) == 8 ? "(libgio-2.0.so.0()(64bit) or xdg-utils)\n"
                                                 : "(libgio-2.0.so.0 or xdg-utils)\n");
}

long long changelog_time();

// Its changelog is debian/changelog's: an entry for each, the newest first,
// dated and signed as there.
TEST_F(RpmPackage, CarriesTheChangelogOfTheSource) {
    const process_result changes = run({"rpm", "-qp", "--changelog", rpm});
    ASSERT_EQ(changes.status, 0) << changes.err;
    const std::vector<std::string> lines = lines_of(changes.out);
    ASSERT_GE(lines.size(), 2U) << changes.out;

    const std::time_t top = static_cast<std::time_t>(changelog_time());
    char date[32];
    ASSERT_GT(std::strftime(date, sizeof date, "%a %b %d %Y", std::gmtime(&top)), 0U);
    EXPECT_EQ(lines[0], std::string("* ") + date + " " RURURID_MAINTAINER " - " RURURID_VERSION "-1");
    std::size_t entries = 0;
    std::string first_change;
    const std::vector<std::string> debian = lines_of(read_file(SOURCE_DIR "/debian/changelog"));
    for (const std::string& line : debian) {
        entries += line.rfind("rururid (", 0) == 0 ? 1 : 0;
        if (first_change.empty() && line.rfind("  * ", 0) == 0) {
            first_change = "- " + line.substr(4);
        }
    }
    EXPECT_EQ(lines[1], first_change);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("* ", 0) == 0; }),
              static_cast<std::ptrdiff_t>(entries));
}

// With the distributions' settings (packaging/rpmlint.toml) rpmlint finds
// no fault but these.
TEST_F(RpmPackage, RpmlintFindsOnlyWhatIsMeantSo) {
    const std::set<std::string> expected = {
        "E: no-signature",  // CPack signs nothing; a repository signs its packages
        "W: no-url-tag",    // the tool has no home page
        // rpmlint 2.4 looks for a manual page named after its section.
        "W: no-manual-page-for-binary rururid",
        "W: no-manual-page-for-binary rururid-print",
    };
    const process_result checked = run({"rpmlint", "-c", SOURCE_DIR "/packaging/rpmlint.toml", rpm});
    for (const std::string& line : lines_of(checked.out)) {
        for (const char* level : {": E: ", ": W: "}) {
            const std::size_t at = line.find(level);
            if (at != std::string::npos) {
                EXPECT_EQ(expected.count(line.substr(at + 2)), 1U) << line;
            }
        }
    }
    EXPECT_NE(checked.out.find("E: no-signature"), std::string::npos) << checked.out << checked.err;
}

// Seconds since 1970 of the time of the file path names (a link's file's),
// as the kernel has it: under a faketime the C library's stat shifts it.
long long kernel_file_time(const std::string& path) {
    struct statx status = {};
    if (syscall(SYS_statx, AT_FDCWD, path.c_str(), 0, STATX_MTIME, &status) != 0) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
    }
    return status.stx_mtime.tv_sec;
}

// The distinct times of everything under root.
std::set<long long> times_under(const std::string& root) {
    std::set<long long> times;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        times.insert(kernel_file_time(entry.path().string()));
    }
    return times;
}

// The times in the headers of an ar archive's members.
std::set<long long> ar_member_times(const std::string& archive) {
    std::set<long long> times;
    for (std::size_t at = 8; at + 60 <= archive.size();) {
        times.insert(std::stoll(archive.substr(at + 16, 12)));
        const std::size_t size = std::stoull(archive.substr(at + 48, 10));
        at += 60 + size + size % 2;
    }
    return times;
}

// The time of the top entry of debian/changelog, from its trailer
// (" -- Name <address>  Tue, 22 Dec 2026 00:00:00 +0000").
long long changelog_time() {
    std::istringstream changelog(read_file(SOURCE_DIR "/debian/changelog"));
    std::string line;
    while (std::getline(changelog, line) && line.rfind(" -- ", 0) != 0) {
    }
    std::istringstream date(line.substr(line.find(">  ") + 3));
    std::string weekday;
    unsigned day = 0;
    std::string month_name;
    int year = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    char colon = 0;
    std::string zone;
    date >> weekday >> day >> month_name >> year >> hours >> colon >> minutes >> colon >> seconds >> zone;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const auto month = static_cast<unsigned>(months.find(month_name) / 3 + 1);
    const int offset = (std::stoi(zone.substr(1, 2)) * 60 + std::stoi(zone.substr(3, 2))) * 60;
    const std::chrono::sys_days days{std::chrono::year{year} / std::chrono::month{month} /
                                     std::chrono::day{day}};
    return days.time_since_epoch().count() * 86400LL + hours * 3600LL + minutes * 60LL + seconds -
           (zone[0] == '-' ? -offset : offset);
}

// The README's build of a source folder, with this build's compiler, and
// then its `cpack` and `cpack -G RPM`, all under umask.
void build_and_pack(const std::string& source, int umask) {
    const std::string jobs = std::to_string(std::max(2U, std::thread::hardware_concurrency()));
    std::filesystem::create_directories(source + "/build");
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {CMAKE_COMMAND, "-S", source, "-B", source + "/build", "-G", CMAKE_GENERATOR_NAME,
              std::string("-DCMAKE_CXX_COMPILER=") + CXX_COMPILER},
             {CMAKE_COMMAND, "--build", source + "/build", "-j", jobs},
             {CPACK_COMMAND},
             {CPACK_COMMAND, "-G", "RPM"}}) {
        const process_result done = run(step, source + "/build", {}, umask);
        ASSERT_EQ(done.status, 0) << step[0] << " " << done.out << done.err;
    }
}

class PackageBuilds : public ::testing::Test {
protected:
    void TearDown() override { remove_tree(folder); }
    std::string folder = make_temp_folder();
};

// One commit built in two folders of other names, from files of other
// times, packed seconds apart, one under the usual umask and the other
// under one that lets nobody else read (as the folders and files it makes
// are then): byte for byte the same packages, every time in them the
// commit's. Without the git history the times are the changelog's.

TEST_F(PackageBuilds, RepeatByteForByteWithTheSourcesTime) {
    namespace fs = std::filesystem;
    const std::string one = folder + "/one";
    const std::string other = folder + "/another-copy";
    // The source as it stands, without its history and build folders.
    fs::create_directories(one);
    for (const auto& entry : fs::directory_iterator(SOURCE_DIR)) {
        if (entry.path().filename() != ".git" && !fs::exists(entry.path() / "CMakeCache.txt")) {
            fs::copy(entry.path(), fs::path(one) / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    }
    const auto year_2001 =
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{978307200}});
    for (const auto& entry : fs::recursive_directory_iterator(one)) {
        if (!entry.is_symlink()) {
            fs::last_write_time(entry.path(), year_2001);
        }
    }
    const long long committed = 1234567890;
    const std::string date = std::to_string(committed) + " +0000";
    const std::vector<std::string> git_env = {"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1",
                                              "GIT_AUTHOR_NAME=rururid",     "GIT_COMMITTER_NAME=rururid",
                                              "EMAIL=rururid@example.org",   "GIT_AUTHOR_DATE=@" + date,
                                              "GIT_COMMITTER_DATE=@" + date};
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"git", "init", "-q", one},
                                               {"git", "-C", one, "add", "-A"},
                                               {"git", "-C", one, "commit", "-q", "-m", "copy"},
                                               {"git", "clone", "-q", one, other}}) {
        const process_result done = run(step, "", git_env, step[1] == "clone" ? 077 : 022);
        ASSERT_EQ(done.status, 0) << step[1] << " " << done.err;
    }

    ASSERT_NO_FATAL_FAILURE(build_and_pack(one, 022));
    ASSERT_NO_FATAL_FAILURE(build_and_pack(other, 077));
    for (const char* name : {deb_name, rpm_name}) {
        const std::string bytes = read_file((fs::path(one) / "build" / name).string());
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == read_file((fs::path(other) / "build" / name).string())) << name << " differs";
    }
    const std::string deb = one + "/build/" + deb_name;
    const process_result extracted = run({"dpkg-deb", "-x", deb, folder + "/deb"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(times_under(folder + "/deb"), std::set<long long>{committed});
    EXPECT_EQ(ar_member_times(read_file(deb)), std::set<long long>{committed});
    const process_result rpm_times = run(
        {"rpm", "-qp", "--qf", "%{BUILDTIME} %{BUILDHOST}\n[%{FILEMTIMES}\n]", one + "/build/" + rpm_name});
    ASSERT_EQ(rpm_times.status, 0) << rpm_times.err;
    const std::vector<std::string> lines = lines_of(rpm_times.out);
    ASSERT_GE(lines.size(), 2U) << rpm_times.out;
    EXPECT_EQ(lines[0], std::to_string(committed) + " reproducible");
    EXPECT_EQ(std::set<std::string>(lines.begin() + 1, lines.end()),
              std::set<std::string>{std::to_string(committed)});

    remove_tree(one + "/.git");
    const process_result repacked = run({CPACK_COMMAND}, one + "/build");
    ASSERT_EQ(repacked.status, 0) << repacked.out << repacked.err;
    EXPECT_EQ(ar_member_times(read_file(deb)), std::set<long long>{changelog_time()});
}

// dpkg-source -b in a source folder where the tool was built, the README's
// way and the presets' and debhelper's, and that a clone keeps its history
// in: the source package holds the source's own files and nothing of those.
TEST(SourcePackage, HoldsTheSourceAloneWhereItWasBuilt) {
    namespace fs = std::filesystem;
    const std::string folder = make_temp_folder();
    const std::string source = folder + "/rururid";
    fs::create_directories(source);
    for (const auto& entry : fs::directory_iterator(SOURCE_DIR)) {
        if (entry.path().filename() != ".git" && !fs::exists(entry.path() / "CMakeCache.txt")) {
            fs::copy(entry.path(), fs::path(source) / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    }
    // Version control's own files stay out too (dpkg-source's list).
    std::set<std::string> files;
    for (const std::string& file : files_under(source)) {
        if (fs::path(file).filename().string().rfind(".git", 0) != 0) {
            files.insert(file);
        }
    }
    for (const char* planted :
         {"build/CMakeCache.txt", "build/wine-prefix/drive_c/windows/notepad.exe",
          "build-sanitize/CMakeCache.txt", "obj-x86_64-linux-gnu/CMakeCache.txt", ".git/HEAD"}) {
        fs::create_directories((fs::path(source) / planted).parent_path());
        write_file(source + "/" + planted, "not of the source\n");
    }

    const process_result built = run({"dpkg-source", "-b", "rururid"}, folder);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const process_result listed = run({"tar", "-tf", folder + "/rururid_" RURURID_VERSION ".tar.xz"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::set<std::string> packed;
    for (const std::string& entry : lines_of(listed.out)) {
        if (entry.back() != '/') {
            packed.insert(entry.substr(sizeof "rururid/" - 1));
        }
    }
    EXPECT_EQ(packed, files);
    remove_tree(folder);
}

#ifdef RURURID_WINDOWS_EXE
// The zip of the Windows build: unpacked, its .exe runs with nothing else
// beside it (Wine's own start opens the sheet with the prefix's .csv
// application), and a word for the Windows user is there in CR LF lines.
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
    EXPECT_EQ(files_under(top), (std::set<std::string>{"LICENSE", "OFL.txt", "README-Windows.txt",
                                                       "README.md", "rururid-print.exe", "rururid.exe"}));
    const std::string readme = read_file(top + "/README-Windows.txt");
    EXPECT_EQ(readme.rfind("rururid " RURURID_VERSION " for Windows\r\n", 0), 0U) << readme;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = readme.find('\n', at)) != std::string::npos; ++at, ++lines) {
        EXPECT_TRUE(at > 0 && readme[at - 1] == '\r') << "a line without CR at " << at;
    }
    EXPECT_EQ(readme.back(), '\n');
    EXPECT_EQ(std::count(readme.begin(), readme.end(), '\r'), static_cast<std::ptrdiff_t>(lines));
    // Short: a screen of Notepad's.
    EXPECT_LE(lines, 60U);

    std::filesystem::create_directories(folder + "/run");
    process_request request = wine_request(WINE_PREFIX, {top + "/rururid.exe", "2003", "4"}, folder + "/run");
    const process_result result = run_process(request);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    request.arguments[1] = top + "/rururid-print.exe";
    const process_result printed = run_process(request);
    EXPECT_EQ(printed.status, 0) << printed.out << printed.err;
    EXPECT_EQ(read_file(folder + "/run/" RURURID_PAGE_FILE).compare(0, 9, "%PDF-1.4\n"), 0);
    remove_tree(folder);
}
#endif

}  // namespace
