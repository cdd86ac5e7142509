// The tool in folders that someone else may change while it runs: another
// user swaps folders and links under a run again and again, or makes the
// names a run may try before it does. A run must never leave a file where
// the shell's `echo x > nolt.csv` would not have written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calendar_file.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "test_users.hpp"
#include "tool_runner.hpp"

namespace {

const char notes[] = "notes kept in another sheet\r\n";

// Swaps the names first and second (relative to folder) again and again as
// the user uid in the groups, until it is ended; its pid.
int start_swapping(const std::string& folder, const std::string& first, const std::string& second, uid_t uid,
                   gid_t group, const std::vector<gid_t>& groups) {
    const std::string a = folder + "/" + first;
    const std::string b = folder + "/" + second;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            _exit(1);
        }
        for (;;) {
            (void)renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
    }
    return pid;
}

void stop_swapping(int pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
    }
}

struct swap_case {
    const char* name;
    // Under the case's folder: where the runs are started (set once, as a
    // shell that stays in it), the two names swapped, who runs the tool.
    const char* work;
    const char* first;
    const char* second;
    bool as_teammate;  // the runs as user_uid in team_gid, the swaps as stranger_uid; else root and user_uid
};

// home (the user's): d/victimfile, nolt.csv -> d/victimfile, d_link -> the
// root-only folder; cal/nolt.csv (the user's) and cal_link -> the root-only
// folder. team (setgid, the team's): cal/nolt.csv of user_uid, and the
// stranger's link cal_link -> user_uid's other folder, with notes in it.
const swap_case swap_cases[] = {
    {"RootRunThroughALinkWhoseFolderIsSwapped", "home", "home/d", "home/d_link", false},
    {"RootRunInAFolderSwappedWithALink", "home/cal", "home/cal", "home/cal_link", false},
    {"TeammateSwapsTheFolderOfARun", "team/cal", "team/cal", "team/cal_link", true},
};

void PrintTo(const swap_case& c, std::ostream* out) {
    *out << c.name;
}

class SwappedFolders : public ::testing::TestWithParam<swap_case> {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override {
        stop_swapping(swapper);
        remove_tree(folder);
    }
    std::string folder;
    int swapper = -1;
};

TEST_P(SwappedFolders, NoFileIsLeftWhereTheRunHadNoBusiness) {
    SKIP_IF_MISSING(missing(need::root));
    const swap_case& c = GetParam();
    namespace fs = std::filesystem;
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string root_only = folder + "/rootonly";
    const std::string home = folder + "/home";
    const std::string other = folder + "/other";
    const std::string team = folder + "/team";
    fs::create_directories(root_only);
    ASSERT_EQ(chmod(root_only.c_str(), 0700), 0);
    for (const std::string& sub : {home, home + "/d", home + "/cal", other}) {
        fs::create_directories(sub);
        ASSERT_EQ(chown(sub.c_str(), user_uid, user_uid), 0);
    }
    write_file(home + "/d/victimfile", notes);
    write_file(home + "/cal/" + calendar_file_name, notes);
    write_file(other + "/" + calendar_file_name, notes);
    fs::create_symlink("d/victimfile", home + "/" + calendar_file_name);
    fs::create_symlink(root_only, home + "/d_link");
    fs::create_symlink(root_only, home + "/cal_link");
    fs::create_directories(team + "/cal");
    ASSERT_EQ(chown(team.c_str(), 0, team_gid), 0);
    ASSERT_EQ(chmod(team.c_str(), 02775), 0);
    ASSERT_EQ(chown((team + "/cal").c_str(), user_uid, team_gid), 0);
    ASSERT_EQ(chmod((team + "/cal").c_str(), 02775), 0);
    write_file(team + "/cal/" + calendar_file_name, notes);
    fs::create_symlink(other, team + "/cal_link");
    for (const std::string& path :
         {home + "/d/victimfile", home + "/cal/" + calendar_file_name, other + "/" + calendar_file_name,
          home + "/" + calendar_file_name, home + "/d_link", home + "/cal_link"}) {
        ASSERT_EQ(lchown(path.c_str(), user_uid, user_uid), 0);
    }
    ASSERT_EQ(chown((team + "/cal/" + calendar_file_name).c_str(), user_uid, team_gid), 0);
    ASSERT_EQ(chmod((team + "/cal/" + calendar_file_name).c_str(), 0664), 0);
    ASSERT_EQ(lchown((team + "/cal_link").c_str(), stranger_uid, team_gid), 0);

    // A shell that stays in its folder runs the tool again and again, once
    // the swaps have begun.
    const std::string signals = folder + "/signals";
    fs::create_directories(signals);
    ASSERT_EQ(chmod(signals.c_str(), 0777), 0);
    const std::string ready = signals + "/ready";
    const std::string go = signals + "/go";
    process_request request = tool_request(*tool_runners()[0], {}, folder + "/" + c.work);
    const std::string tool = request.program;
    request.program = "/bin/sh";
    const std::string loop =
        ": > \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.01; done; i=0; "
        "while [ $i -lt 300 ]; do \"$3\" 2003 4 >/dev/null 2>&1; i=$((i + 1)); done";
    request.arguments = {"sh", "-c", loop, "sh", ready, go, tool};
    if (c.as_teammate) {
        request.arguments.insert(request.arguments.begin(), {"setpriv", "--reuid=" + std::to_string(user_uid),
                                                             "--regid=" + std::to_string(user_uid),
                                                             "--groups=" + std::to_string(team_gid)});
        request.program = "setpriv";
    }
    process_result result;
    std::thread runs([&] { result = run_process(request); });
    for (int i = 0; i < 500 && !file_exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (c.as_teammate) {
        swapper = start_swapping(folder, c.first, c.second, stranger_uid, stranger_uid, {team_gid});
    } else {
        swapper = start_swapping(folder, c.first, c.second, user_uid, user_uid, {});
    }
    write_file(go, "");
    runs.join();
    stop_swapping(swapper);
    swapper = -1;
    EXPECT_EQ(result.status, 0) << result.err;

    // Root may have made files in the root-only folder as `>` would (a run
    // that followed the link while it led there), but never one of the
    // user's: those are the user's way to root.
    for (const auto& entry : fs::directory_iterator(root_only)) {
        struct stat status = {};
        ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0U) << entry.path();
    }
    // The user's other folder is the stranger's to point at, never to have
    // written into.
    std::set<std::string> in_other;
    for (const auto& entry : fs::directory_iterator(other)) {
        in_other.insert(entry.path().filename().string());
    }
    EXPECT_EQ(in_other, std::set<std::string>{calendar_file_name});
    EXPECT_EQ(read_file(other + "/" + calendar_file_name), notes);
}

INSTANTIATE_TEST_SUITE_P(Runs, SwappedFolders, ::testing::ValuesIn(swap_cases),
                         [](const ::testing::TestParamInfo<swap_case>& info) { return info.param.name; });

// A run with a change made in its folder at one moment of it (as
// change_at_call.cpp says) by a user who timed it at best.
process_result run_with_change(const std::string& work, const std::string& change) {
    process_request request = tool_request(*tool_runners()[0], {"2003", "4"}, work);
    request.set_env.push_back("LD_PRELOAD=" CHANGE_AT_CALL_LIBRARY);
    request.set_env.push_back("RURURID_CHANGE=" + change);
    request.umask = 022;
    return run_process(request);
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A sheet that becomes a link to a file yet to be made, just before the
// run opens it: the shell's `>` would follow the link and make that file,
// and so does the run, never one of mode 0 nor a sheet of mode 0.
TEST(ChangeAtTheWorstMoment, ASheetThatBecomesALinkIsFollowedAsALink) {
    const std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/run");
    std::filesystem::create_directories(folder + "/other");
    write_file(folder + "/run/" + calendar_file_name, notes);
    std::filesystem::create_symlink("../other/created", folder + "/run/lnk");
    const process_result result =
        run_with_change(folder + "/run", std::string("openat ") + calendar_file_name + " exchange lnk");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(folder + "/other/created"), reference_sheet(2003, 4));
    struct stat created = {};
    ASSERT_EQ(stat((folder + "/other/created").c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0644U);
    EXPECT_EQ(read_file(folder + "/run/lnk"), notes);
    EXPECT_EQ(names_in(folder + "/run"), (std::set<std::string>{calendar_file_name, "lnk"}));
    EXPECT_EQ(names_in(folder + "/other"), std::set<std::string>{"created"});
    remove_tree(folder);
}

// Another user's file that takes the name just before the new sheet would:
// the run writes it as `>` would have found it then, still hers, and never
// takes its name away.
TEST(ChangeAtTheWorstMoment, AFileThatTakesTheNameIsFoundAgain) {
    SKIP_IF_MISSING(missing(need::root));
    const std::string folder = make_temp_folder();
    const process_result result = run_with_change(
        folder, std::string("renameat2 ") + calendar_file_name + " create " + std::to_string(stranger_uid));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::string sheet = folder + "/" + calendar_file_name;
    EXPECT_EQ(read_file(sheet), reference_sheet(2003, 4));
    struct stat status = {};
    ASSERT_EQ(stat(sheet.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, stranger_uid);
    EXPECT_EQ(status.st_mode & 07777, 0644U);
    EXPECT_EQ(names_in(folder), std::set<std::string>{calendar_file_name});
    remove_tree(folder);
}

// The sheet removed and a file made under its name (a spreadsheet saving
// notes, say) just before the new sheet takes it, or swapped with a link:
// what has the name by then keeps it, and the run writes into the file it
// opened, as `>` would have. A sheet only removed leaves the name to the
// new one.
TEST(ChangeAtTheWorstMoment, WhatHasTheNameByTheRenameKeepsIt) {
    const std::string folder = make_temp_folder();
    const std::string sheet = folder + "/" + calendar_file_name;
    write_file(sheet, notes);
    process_result result = run_with_change(
        folder, std::string("renameat2 ") + calendar_file_name + " replace " + std::to_string(getuid()));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(sheet), "notes\r\n");
    EXPECT_EQ(names_in(folder), std::set<std::string>{calendar_file_name});

    std::filesystem::remove(sheet);
    write_file(sheet, notes);
    std::filesystem::create_symlink("elsewhere", folder + "/lnk");
    result = run_with_change(folder, std::string("renameat2 ") + calendar_file_name + " exchange lnk");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(folder + "/lnk"), reference_sheet(2003, 4));
    EXPECT_EQ(std::filesystem::read_symlink(sheet), "elsewhere");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{calendar_file_name, "lnk"}));

    // The file made under the name, and then the new sheet taken away
    // while it had the name a moment: the file gets its name back.
    std::filesystem::remove(sheet);
    std::filesystem::remove(folder + "/lnk");
    write_file(sheet, notes);
    result = run_with_change(folder, std::string("renameat2 ") + calendar_file_name + " replace " +
                                         std::to_string(getuid()) + "; renameat2 " + calendar_file_name +
                                         " move away");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(sheet), "notes\r\n");
    EXPECT_EQ(read_file(folder + "/away"), reference_sheet(2003, 4));
    EXPECT_EQ(names_in(folder), (std::set<std::string>{calendar_file_name, "away"}));

    std::filesystem::remove(sheet);
    std::filesystem::remove(folder + "/away");
    write_file(sheet, notes);
    result = run_with_change(folder, std::string("renameat2 ") + calendar_file_name + " remove -");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(sheet), reference_sheet(2003, 4));
    EXPECT_EQ(names_in(folder), std::set<std::string>{calendar_file_name});
    remove_tree(folder);
}

// The temporary names a run tries in the folder, as strace sees it make them.
std::set<std::string> temporary_names(const std::string& trace) {
    std::set<std::string> names;
    const std::regex made("\"(\\." + regex_quoted(RURURID_CALENDAR_FILE) + "\\.[A-Za-z0-9]{6})\"");
    for (std::sregex_iterator at(trace.begin(), trace.end(), made), end; at != end; ++at) {
        names.insert((*at)[1]);
    }
    return names;
}

// Without address space randomisation (setarch -R) two runs still try
// names of their own, so that nobody can make them first and stop a run.
TEST(TemporaryNames, AreNotTheSameFromRunToRun) {
    SKIP_IF_MISSING(missing_program("strace"));
    SKIP_IF_MISSING(missing_program("setarch"));
    const std::string folder = make_temp_folder();
    std::vector<std::set<std::string>> tried;
    for (int run = 0; run < 2; ++run) {
        write_file(folder + "/" + calendar_file_name, notes);
        const std::string trace = folder + "/trace";
        process_request request =
            under_strace(tool_request(*tool_runners()[0], {"2003", "4"}, folder),
                         {"-f", "-qq", "-o", trace, "-e", "trace=openat,linkat,renameat,renameat2,rename"});
        request.arguments.insert(request.arguments.begin(), {"setarch", "-R"});
        request.arguments[2] = request.program;
        request.program = "setarch";
        const process_result result = run_process(request);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_file(folder + "/" + calendar_file_name), reference_sheet(2003, 4));
        const std::string calls = read_file(trace);
        std::filesystem::remove(trace);
        tried.push_back(temporary_names(calls));
        ASSERT_FALSE(tried.back().empty()) << calls;
    }
    EXPECT_NE(tried[0], tried[1]);
    remove_tree(folder);
}

}  // namespace
