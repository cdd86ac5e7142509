// The built tool run as a user runs it: a fresh folder, real arguments,
// its status, standard output and the bytes it leaves in nolt.csv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "calendar_file.hpp"
#include "needs.hpp"
#include "page_image.hpp"
#include "process.hpp"
#include "reference.hpp"
#include "test_users.hpp"
#include "tool_runner.hpp"

namespace {

const char usage_text[] = "\nRURURID [year] [month]\n\nexp.\nrururid 2003 4\n";
const char print_usage_text[] = "\nRURURID-PRINT [year] [month]\n\nexp.\nrururid-print 2003 4\n";
const char earlier_sheet[] = "an earlier sheet\r\n";
// The lock names someone on another machine, whose LibreOffice cannot be
// seen from here; and the running user's own, held by a LibreOffice here.
const char open_in_calc_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in LibreOffice of someone on somehost: close it there, then run "
    "rururid again (if LibreOffice is not running there, delete the lock file .~lock." RURURID_CALENDAR_FILE
    "# beside it)\n";
const char own_open_in_calc_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in LibreOffice: close it there, then run rururid again (if "
    "LibreOffice is not running, delete the lock file .~lock." RURURID_CALENDAR_FILE "# beside it)\n";

enum class folder_setup : unsigned char {
    fresh,          // nothing there
    earlier,        // an earlier nolt.csv that must survive a rejected run
    folder,         // nolt.csv is a folder: cannot be opened
    full_device,    // nolt.csv links to /dev/full: every flush fails
    open_in_calc,   // an earlier nolt.csv that LibreOffice has open (its lock file beside it)
    fifo,           // nolt.csv is a FIFO that nobody reads
    link_to_notes,  // nolt.csv links to notes.csv, which holds an earlier sheet
    private_sheet,  // an earlier nolt.csv with its permissions set to 0640
    null_device,    // nolt.csv links to /dev/null
    // A shared sticky folder (mode 1777) where a stranger's link nolt.csv
    // points to private/notes.csv, which anyone may write; or to the
    // missing private/created.csv in a folder where anyone may make it.
    strangers_link,
    strangers_dangling_link,
    fifo_lock,        // an earlier sheet, and a FIFO by the lock file's name
    stale_lock,       // an earlier sheet and a lock of the running user on this host
    own_lock_in_use,  // the same lock, with LibreOffice (soffice.bin) of that user holding the sheet
    // The same lock, left by a crash, while LibreOffice of that user shows
    // another document.
    own_lock_other_document,
    // A shared sticky folder where the running user's sheet has a lock of
    // this host that a stranger planted, and the user cannot delete.
    planted_lock,
    linked_open_in_calc,  // nolt.csv links to data/real.csv, which LibreOffice has open
    hard_link,            // nolt.csv is a hard link of notes.csv, an earlier sheet
    acl_and_attributes,   // an earlier sheet 0640 with an ACL entry and a user.* attribute
    default_acl,          // a folder whose default ACL gives a user read and write
    team_sheet,           // an earlier sheet of the stranger, group team, 0664, in a folder for all
    bind_mounted,         // nolt.csv is host.csv bind-mounted over it
    stdout_link,          // nolt.csv links to /dev/stdout, a pipe
    // The running user's earlier sheet in a folder where the user may not
    // make files, so that it can only be written in place.
    read_only_folder,
    // A shared sticky folder (1777) where nolt.csv is a stranger's file that
    // anyone may write, or a stranger's FIFO that the stranger holds open;
    // a team's sticky folder (1775) with the stranger's file of the team;
    // the running user's (user_uid's) own sheet in a shared sticky folder.
    strangers_file,
    strangers_fifo,
    strangers_file_in_team_folder,
    own_sheet_in_shared_folder,
    hard_link_march,  // nolt.csv is a hard link of notes.csv, both March 2003
    // A shared sticky folder where the named test account's sheet has a
    // lock naming that account on another host: put there by a stranger,
    // or its own; a stranger's lock while a LibreOffice of the account
    // holds the sheet.
    planted_lock_naming_the_user,
    own_lock_naming_another_host,
    strangers_lock_while_own_libreoffice_holds,
    // An earlier sheet and a lock of the running user naming someone on
    // another host in bytes that are control characters or no UTF-8.
    lock_with_control_bytes,
    strangers_lock_naming_another_host,  // an earlier sheet and a stranger's lock naming someone elsewhere
    // An earlier sheet on a file system that keeps file flags: with
    // chattr +d +A, +i or +a; or in a folder with +a or +i.
    flagged_sheet,
    immutable_sheet,
    append_only_sheet,
    append_only_folder,
    immutable_folder,
    held_by_windows_program,  // an earlier sheet that a Windows program holds open without sharing it
    // The run in a folder whose name the code page cannot hold, or would
    // change into another's: Za/ beside it holds an earlier sheet.
    named_folders,
    own_dangling_link,         // nolt.csv links to the missing created.csv
    empty_append_only_folder,  // nothing there, in a folder with chattr +a
    // nolt.csv links to deep/.../notes.csv, an earlier sheet: in a folder
    // deeper than Windows' MAX_PATH (260); or named a few characters short
    // of the path limit (PATH_MAX), so that a new file's name beside it,
    // 8 characters longer, would pass it.
    deep_link,
    link_to_the_path_limit,
    // An earlier sheet that a Windows program holds open sharing its
    // reading and writing but not its deletion; one in a folder where no
    // file can be made (no inode left); one marked read-only (attrib +r)
    // and immutable: Wine lets root write a file marked read-only (it
    // marks it in the Unix mode, which root passes), where Windows refuses
    // it to anyone.
    held_sharing_writing,
    no_file_can_be_made,
    read_only_sheet,
    strangers_sheet,  // an earlier sheet of the stranger's, 0666, in the case's folder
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
    // One of the kernel's rules for shared folders, fs.protected_*, set for
    // the run alone: "protected_symlinks=1", as Debian has it.
    const char* protect = nullptr;
    const char* work = nullptr;  // the folder under the case's where the run is and the sheet goes
    bool wine_only = false;
};

// In out: {folder} stands for the case's folder, {sheet} for the file of
// April 2003.
std::string expected_out(const std::string& out, const std::string& folder, const std::string& april) {
    std::string text = out;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{folder}", folder},
                                      std::pair<std::string, std::string>{"{sheet}", april}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

// What a caller leaves behind: a file size limit of 0 (with SIGXFSZ
// ignored, so that the write fails instead), or SIGCHLD ignored.
const char size_limit[] = "ulimit -f 0; trap '' XFSZ;";
const char chld_ignored[] = "trap '' CHLD;";
// The run as another user than root: the user, or the user with the team
// group, or the test's account that has a name (for a lock to name it).
const char as_user[] = "set -- setpriv --reuid=54322 --regid=54322 --clear-groups \"$@\";";
const char as_team_member[] = "set -- setpriv --reuid=54322 --regid=54322 --groups=54323 \"$@\";";
const char as_named_user[] =
    "set -- setpriv --reuid=rururid-test --regid=rururid-test --clear-groups \"$@\";";
// The run in a PID namespace of its own, with its own /proc, as in a
// sandbox: no process outside it can be seen. Only /proc is made private
// in the new mount namespace, so that its new mount reaches no other: in a
// chroot the root is no mount of its own and cannot be.
const char in_pid_namespace[] =
    "set -- unshare --mount --propagation unchanged sh -c 'mount --make-private /proc && "
    "exec unshare --pid --fork --mount-proc --propagation unchanged \"$@\"' sh \"$@\";";
// The lock's names hold a terminal's escape, shown as such.
const char linked_open_in_calc_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in LibreOffice of some\\x1b[2Jone on somehost: close it there, then "
    "run "
    "rururid again (if LibreOffice is not running there, delete the lock file {folder}/data/.~lock.real.csv# "
    "beside it)\n";

// The lock is the named account's own and names it on another host.
const char own_elsewhere_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in LibreOffice of rururid-test on elsewhere.example: close it there, then run rururid again "
    "(if LibreOffice is not running there, delete the lock file .~lock." RURURID_CALENDAR_FILE
    "# beside it)\n";
// The account's LibreOffice holds the sheet; the lock beside it is the
// stranger's, who has no name.
const char strangers_lock_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in LibreOffice: close it there, then run rururid again (the lock file "
    ".~lock." RURURID_CALENDAR_FILE "# beside it is not yours but user 54321's)\n";
// A lock's names with C1 controls (raw and as UTF-8), DEL and bytes that
// are no UTF-8, around a letter that is; as the lock has them, and shown.
const char control_bytes_lock[] =
    ",some\x9b"
    "one\xc3\xa9\x7f,far\xc2\x9b"
    "2Jhost\xfe\xe6\x97,22.12.2026 03:11,file:///home/someone;";
const char control_bytes_text[] = "File open error\n" RURURID_CALENDAR_FILE
                                  " is open in LibreOffice of some\\x9bone\xc3\xa9\\x7f on "
                                  "far\\xc2\\x9b2Jhost\\xfe\\xe6\\x97: close it there, "
                                  "then run rururid again (if LibreOffice is not running there, delete the "
                                  "lock file .~lock." RURURID_CALENDAR_FILE "# beside it)\n";
const char held_by_another_program_text[] =
    "File open error\n" RURURID_CALENDAR_FILE
    " is open in another program: close it there, then run rururid again\n";
const char read_only_text[] = "File open error\n" RURURID_CALENDAR_FILE
                              " is read-only: clear Read-only in its Properties, then run rururid again\n";
#if !defined(__SANITIZE_ADDRESS__)
// The run in a mount namespace whose /proc is that of a PID namespace
// that has ended: /proc/self names nothing, and no process shows.
const char foreign_proc[] =
    "set -- unshare --mount --propagation unchanged sh -c 'mount --make-private /proc && "
    "unshare --pid --fork mount -t proc proc /proc && exec \"$@\"' sh \"$@\";";
#endif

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
        // The sheet is written; -1 from system() would read as the usage
        // status.
        {.name = "NoShellCanBeStartedEndsWith127",
         .args = {"2003", "4"},
         .status = 127,
         .out = "cannot run \"start " RURURID_CALENDAR_FILE
                "\": no command interpreter could be started (Resource temporarily "
                "unavailable)\n",
         .year = 2003,
         .month = 4,
         .caller = "export LD_PRELOAD=" NO_SHELL_LIBRARY ";",
         .native_only = true},
        {.name = "CallerIgnoresSigchld",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .caller = chld_ignored,
         .native_only = true},
        // The kernel refuses `echo x > nolt.csv` here, for root as for anyone.
        {.name = "StrangersLinkInASharedFolderIsNotFollowed",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_link,
         .native_only = true,
         .protect = "protected_symlinks=1"},
        {.name = "StrangersLinkIsNotFollowedForAUser",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_link,
         .caller = as_user,
         .native_only = true,
         .protect = "protected_symlinks=1"},
        {.name = "StrangersDanglingLinkCreatesNothing",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_dangling_link,
         .native_only = true,
         .protect = "protected_symlinks=1"},
        {.name = "StrangersDanglingLinkCreatesNothingForAUser",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_dangling_link,
         .caller = as_user,
         .native_only = true,
         .protect = "protected_symlinks=1"},
        {.name = "FifoByTheLockNameIsNoLock",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::fifo_lock,
         .native_only = true},
        {.name = "StaleLockOfThisUserIsPassed",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::stale_lock,
         .caller = as_named_user,
         .native_only = true},
        {.name = "OwnLockWithLibreOfficeRunningHolds",
         .args = {"2003", "4"},
         .status = 1,
         .out = own_open_in_calc_text,
         .month = no_sheet,
         .setup = folder_setup::own_lock_in_use,
         .native_only = true},
        // LibreOffice outside the run's sight still holds it.
        {.name = "OwnLockHoldsWhereTheRunSeesNoProcessOutsideItsSandbox",
         .args = {"2003", "4"},
         .status = 1,
         .out = own_open_in_calc_text,
         .month = no_sheet,
         .setup = folder_setup::own_lock_in_use,
         .caller = in_pid_namespace,
         .native_only = true},
        {.name = "OwnLockLeftByACrashIsPassedWhileLibreOfficeShowsAnother",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::own_lock_other_document,
         .native_only = true},
        {.name = "LockPlantedByAStrangerIsPassed",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::planted_lock,
         .caller = as_user,
         .native_only = true},
        {.name = "LockBesideTheLinkedFileHolds",
         .args = {"2003", "4"},
         .status = 1,
         .out = linked_open_in_calc_text,
         .month = no_sheet,
         .setup = folder_setup::linked_open_in_calc,
         .native_only = true},
        {.name = "HardLinkedSheetKeepsItsLinks",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::hard_link,
         .native_only = true},
        // Written in place, a write that fails at once leaves the earlier
        // sheet as it was.
        {.name = "SizeLimitKeepsAHardLinkedSheet",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::hard_link,
         .caller = size_limit,
         .native_only = true},
        {.name = "SheetInAFolderNotWritableIsWrittenInPlace",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::read_only_folder,
         .caller = as_user,
         .native_only = true},
        {.name = "SizeLimitKeepsASheetInAFolderNotWritable",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::read_only_folder,
         .caller =
             "ulimit -f 0; trap '' XFSZ; set -- setpriv --reuid=54322 --regid=54322 --clear-groups \"$@\";",
         .native_only = true},
        {.name = "AclAndAttributesKept",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::acl_and_attributes,
         .native_only = true},
        {.name = "NewSheetGetsTheFoldersDefaultAcl",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::default_acl,
         .native_only = true},
        // The user may write the stranger's sheet but not give a new file
        // to the stranger: written in place, as `>` does, owner and all.
        {.name = "OwnerAndGroupKeptWhereTheOwnerCannotBeGiven",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::team_sheet,
         .caller = as_team_member,
         .native_only = true},
        {.name = "BindMountedSheetWrittenInPlace",
         .args = {"2003", "4"},
         .month = no_sheet,
         .setup = folder_setup::bind_mounted,
         .native_only = true},
        {.name = "LinkToStandardOutputThatIsAPipe",
         .args = {"2003", "4"},
         .out = "{sheet}",
         .month = no_sheet,
         .setup = folder_setup::stdout_link,
         .native_only = true},
        // The kernel refuses `echo x > nolt.csv` on another user's file or
        // FIFO in a shared sticky folder under protected_regular and
        // protected_fifos, for root as for anyone; so does the tool.
        {.name = "StrangersFileInASharedFolderIsNotWritten",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_file,
         .native_only = true,
         .protect = "protected_regular=1"},
        {.name = "StrangersFileInASharedFolderIsNotWrittenForAUser",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_file,
         .caller = as_user,
         .native_only = true,
         .protect = "protected_regular=1"},
        {.name = "StrangersFifoInASharedFolderGetsNothing",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_fifo,
         .native_only = true,
         .protect = "protected_fifos=1"},
        {.name = "StrangersFifoInASharedFolderGetsNothingForAUser",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_fifo,
         .caller = as_user,
         .native_only = true,
         .protect = "protected_fifos=1"},
        {.name = "StrangersFileInATeamFolderIsNotWrittenForATeammate",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::strangers_file_in_team_folder,
         .caller = as_team_member,
         .native_only = true,
         .protect = "protected_regular=2"},
        // A dangling link of the user's own gets its file, as from `>`.
        {.name = "OwnDanglingLinkGetsItsFile",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::own_dangling_link},
        {.name = "OwnSheetInASharedFolderIsWritten",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::own_sheet_in_shared_folder,
         .caller = as_user,
         .native_only = true,
         .protect = "protected_regular=1"},
        // A write in place that cannot be whole leaves every earlier byte:
        // the room is taken, under the size limit, before one is written.
        {.name = "SizeLimitOf0KeepsAHardLinkedSheetWhole",
         .args = {"2003", "2"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::hard_link_march,
         .caller = "set -- prlimit --fsize=0 \"$@\";",
         .native_only = true},
        {.name = "SizeLimitOf50KeepsAHardLinkedSheetWhole",
         .args = {"2003", "2"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::hard_link_march,
         .caller = "set -- prlimit --fsize=50 \"$@\";",
         .native_only = true},
        {.name = "SizeLimitOf100KeepsAHardLinkedSheetWhole",
         .args = {"2003", "2"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::hard_link_march,
         .caller = "set -- prlimit --fsize=100 \"$@\";",
         .native_only = true},
        {.name = "SizeLimitOf150KeepsAHardLinkedSheetWhole",
         .args = {"2003", "2"},
         .status = 1,
         .out = "File write error\n",
         .month = no_sheet,
         .setup = folder_setup::hard_link_march,
         .caller = "set -- prlimit --fsize=150 \"$@\";",
         .native_only = true},
        // The message meets the limit too, and the status stays the tool's.
        {.name = "SizeLimitWithStandardOutputToAFileEndsWith1",
         .args = {"2003", "4"},
         .status = 1,
         .month = no_sheet,
         .setup = folder_setup::earlier,
         .caller = "exec >out.txt; set -- prlimit --fsize=0 \"$@\";",
         .native_only = true},
        // A lock of another owner never counts by itself: a planted one
        // naming the user on another host blocks nothing, while her own
        // (a network folder's) still does.
        {.name = "LockPlantedNamingTheUserOnAnotherHostIsPassed",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::planted_lock_naming_the_user,
         .caller = as_named_user,
         .native_only = true},
        {.name = "OwnLockNamingAnotherHostHolds",
         .args = {"2003", "4"},
         .status = 1,
         .out = own_elsewhere_text,
         .month = no_sheet,
         .setup = folder_setup::own_lock_naming_another_host,
         .caller = as_named_user,
         .native_only = true},
        {.name = "StrangersLockIsNamedWhileOwnLibreOfficeHolds",
         .args = {"2003", "4"},
         .status = 1,
         .out = strangers_lock_text,
         .month = no_sheet,
         .setup = folder_setup::strangers_lock_while_own_libreoffice_holds,
         .caller = as_named_user,
         .native_only = true},
        {.name = "StrangersLockNamingAnotherHostCountsForNothing",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::strangers_lock_naming_another_host},
        {.name = "ControlBytesOfALockAreShownEscaped",
         .args = {"2003", "4"},
         .status = 1,
         .out = control_bytes_text,
         .month = no_sheet,
         .setup = folder_setup::lock_with_control_bytes},
#if !defined(__SANITIZE_ADDRESS__)
        // Where the processes cannot be seen, the user's own lock counts.
        // (AddressSanitizer's runtime needs /proc/self, and says so.)
        {.name = "OwnLockCountsWhereProcIsAnotherNamespaces",
         .args = {"2003", "4"},
         .status = 1,
         .out = own_open_in_calc_text,
         .month = no_sheet,
         .setup = folder_setup::own_lock_in_use,
         .caller = foreign_proc,
         .native_only = true},
#endif
        // What a write in place keeps of the file's flags, a replacing
        // keeps; those that forbid writing it as `>` does refuse it.
        {.name = "FileFlagsKeptOnReplacing",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::flagged_sheet,
         .native_only = true},
        {.name = "ImmutableSheetIsRefused",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::immutable_sheet},
        {.name = "AppendOnlySheetIsRefused",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::append_only_sheet},
        {.name = "SheetInAnAppendOnlyFolderIsWrittenInPlace",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::append_only_folder,
         .native_only = true},
        // Where no name can be removed, no new sheet is made, as it could
        // only be made empty first and then filled.
        {.name = "NoNewSheetInAnAppendOnlyFolder",
         .args = {"2003", "4"},
         .status = 1,
         .out = "File open error\n",
         .month = no_sheet,
         .setup = folder_setup::empty_append_only_folder,
         .native_only = true},
        // A folder nobody may write, not even root, holding a writable sheet.
        {.name = "SheetInAFolderNobodyMayWriteIsWrittenInPlace",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::immutable_folder},
        {.name = "SheetHeldOpenByAnotherProgramIsRefused",
         .args = {"2003", "4"},
         .status = 1,
         .out = held_by_another_program_text,
         .month = no_sheet,
         .setup = folder_setup::held_by_windows_program,
         .wine_only = true},
        // No name of a folder steers the sheet into another.
        {.name = "FullwidthBackslashesInTheFolderName",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::named_folders,
         .work = "q\uff3c..\uff3cZa"},
        {.name = "BestFitLetterInTheFolderName",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::named_folders,
         .work = "Z\u0101"},
        {.name = "JapaneseFolderName",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::named_folders,
         .work = "\u65e5\u672c\u8a9e"},
        {.name = "GreekFolderName",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::named_folders,
         .work = "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
        {.name = "KoreanFolderName",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::named_folders,
         .work = "\ud55c\uad6d\uc5b4"},
        // Nothing lost through a link, whatever the length of the name it
        // leads to: the link stays, its file gets the sheet, as from `>`.
        {.name = "LinkToAFileDeeperThanMaxPathStaysALink",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::deep_link},
        {.name = "LinkToAFileAtThePathLimitStaysALink",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::link_to_the_path_limit},
        // Written in place, as `>` writes it, where the sheet cannot be
        // replaced.
        {.name = "SheetHeldByAProgramThatSharesWritingIsWrittenInPlace",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::held_sharing_writing,
         .wine_only = true},
        {.name = "SheetInAFolderWhereNoFileCanBeMadeIsWrittenInPlace",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::no_file_can_be_made,
         .wine_only = true},
        // Its owner stays: root gives the new file to the stranger; under
        // Windows, where nobody gives a file to another, it is written in
        // place, as `>` writes it.
        {.name = "AnotherUsersSheetKeepsItsOwner",
         .args = {"2003", "4"},
         .year = 2003,
         .month = 4,
         .setup = folder_setup::strangers_sheet},
        // `>` is denied too; the message says why.
        {.name = "ReadOnlySheetIsRefusedSayingSo",
         .args = {"2003", "4"},
         .status = 1,
         .out = read_only_text,
         .month = no_sheet,
         .setup = folder_setup::read_only_sheet,
         .wine_only = true},
    };
    return cases;
}

struct tool_param {
    const tool_runner* runner;
    const tool_case* c;
    tool_kind kind;  // the sheet's rururid, or rururid-print, which writes the page
};

// What LibreOffice's lock decides, which rururid-print does not look at:
// its cases are rururid's alone.
bool about_libreoffice(folder_setup setup) {
    switch (setup) {
        case folder_setup::open_in_calc:
        case folder_setup::fifo_lock:
        case folder_setup::stale_lock:
        case folder_setup::own_lock_in_use:
        case folder_setup::own_lock_other_document:
        case folder_setup::planted_lock:
        case folder_setup::linked_open_in_calc:
        case folder_setup::planted_lock_naming_the_user:
        case folder_setup::own_lock_naming_another_host:
        case folder_setup::strangers_lock_while_own_libreoffice_holds:
        case folder_setup::lock_with_control_bytes:
        case folder_setup::strangers_lock_naming_another_host:
            return true;
        default:
            return false;
    }
}

// Every case for both tools, the arguments, the clock and the folders
// alike.
std::vector<tool_param> tool_params() {
    std::vector<tool_param> params;
    for (const tool_kind kind : {tool_kind::sheet, tool_kind::page}) {
        for (const tool_runner* runner : tool_runners()) {
            for (const tool_case& c : tool_cases()) {
                if (((c.fake_clock != nullptr || c.empty_argv || c.native_only) && !runner->native) ||
                    (c.wine_only && runner->native) ||
                    (kind == tool_kind::page && about_libreoffice(c.setup))) {
                    continue;
                }
                params.push_back({runner, &c, kind});
            }
        }
    }
    return params;
}

// What the tool of kind writes for a month, as its runner has it set up:
// the page natively on A4 (PAPERSIZE), under Wine on the Letter of its C
// locale.
std::string file_of(tool_kind kind, const tool_runner& runner, int year, int month) {
    return kind == tool_kind::sheet ? reference_sheet(year, month)
                                    : page_bytes(year, month, runner.native ? "A4" : "Letter");
}

// rururid's words of a case's output as rururid-print says them: its
// usage text, its file's name.
std::string as_the_tools(const std::string& text, tool_kind kind) {
    if (kind == tool_kind::sheet) {
        return text;
    }
    if (text == usage_text) {
        return print_usage_text;
    }
    std::string said = text;
    for (std::size_t at; (at = said.find(RURURID_CALENDAR_FILE)) != std::string::npos;) {
        said.replace(at, sizeof RURURID_CALENDAR_FILE - 1, RURURID_PAGE_FILE);
    }
    for (std::size_t at; (at = said.find("run rururid again")) != std::string::npos;) {
        said.replace(at, sizeof "run rururid again" - 1, "run rururid-print again");
    }
    return said;
}

// The local month as the tool should see it, read twice around the run so
// that a run across the turn of a month is still judged fairly.
void local_month(const char* zone, int* year, int* month) {
    if (zone != nullptr) {
        setenv("TZ", zone, 1);
        tzset();
    }
    const std::time_t now = kernel_time();
    const std::tm* local = std::localtime(&now);
    *year = local->tm_year + 1900;
    *month = local->tm_mon + 1;
}

// The umask the test runs with, which the tool inherits.
mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

void PrintTo(const tool_param& param, std::ostream* out) {
    *out << param.runner->name << (param.kind == tool_kind::page ? " print " : " ") << param.c->name;
}

// Every extended attribute of path (the ACL among them), by name.
std::map<std::string, std::string> attributes_of(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::string names(4096, '\0');
    const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names.c_str() + at)) + 1) {
        std::string value(4096, '\0');
        const ssize_t size = getxattr(path.c_str(), names.c_str() + at, value.data(), value.size());
        value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        attributes[names.c_str() + at] = value;
    }
    return attributes;
}

// Sets the kernel's fs.NAME and returns the value it had.
std::string set_protection(const std::string& name, const std::string& value) {
    const std::string setting = "/proc/sys/fs/" + name;
    std::string before = read_file(setting);
    before.erase(before.find_last_not_of('\n') + 1);
    write_file(setting, value + "\n");
    return before;
}

// A turn at the machine's fs.NAME (protected_symlinks, say): the cases
// that set it run in test processes side by side, and each puts back what
// it found, which must not be another's setting. The lock is held until
// the descriptor is closed.
int take_protection_turn(const std::string& name) {
    // The setting is the kernel's, shared by every build folder, clone and
    // chroot on the machine; so is the network namespace's abstract socket
    // name, held by one process at a time and freed when it ends.
    std::string socket_name = "rururid-tests-" + name;
    std::replace(socket_name.begin(), socket_name.end(), '_', '-');
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, socket_name.data(), socket_name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket_name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    while (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 &&
           errno == EADDRINUSE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fd;
}

void wait_for_process_named(int pid, const std::string& name) {
    for (int i = 0; i < 200 && read_file("/proc/" + std::to_string(pid) + "/comm") != name + "\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A stand-in LibreOffice (a program named soffice.bin) of the running
// user, or of uid, that holds the file document in folder open, as
// LibreOffice holds a document it shows; its pid.
int start_libreoffice_holding(const std::string& folder, const std::string& document, uid_t uid = getuid()) {
    std::filesystem::copy_file("/bin/sleep", folder + "/soffice.bin");
    process_request libreoffice;
    const std::string hold = "exec ./soffice.bin 60 3<>" + document;
    libreoffice.program = "/bin/sh";
    libreoffice.arguments = {"sh", "-c", hold};
    if (uid != getuid()) {
        // Another account's, in its own group, as its processes are.
        const passwd* account = getpwuid(uid);
        const gid_t group = account != nullptr ? account->pw_gid : static_cast<gid_t>(uid);
        libreoffice.program = "setpriv";
        libreoffice.arguments = {"setpriv",
                                 "--reuid=" + std::to_string(uid),
                                 "--regid=" + std::to_string(group),
                                 "--clear-groups",
                                 "/bin/sh",
                                 "-c",
                                 hold};
    }
    libreoffice.folder = folder;
    const int pid = start_background(libreoffice, "/dev/null");
    wait_for_process_named(pid, "soffice.bin");
    return pid;
}

// Starts a program in folder that says "held" on standard output once it
// holds what it is to hold, into folder/holder.out; its pid once it says so.
int start_holder(const process_request& holder, const std::string& folder) {
    const std::string said = folder + "/holder.out";
    const int pid = start_background(holder, said);
    for (int i = 0; i < 1000 && read_file(said).find("held") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// The inode flags of path (chattr's), or -1 where its file system keeps none.
int inode_flags(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        flags = -1;
    }
    if (fd >= 0) {
        close(fd);
    }
    return flags;
}

bool set_inode_flags(const std::string& path, int flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return set;
}

// True when the file system of folder keeps the flags the cases set.
bool keeps_flags(const std::string& folder) {
    const std::string probe = folder + "/probe";
    write_file(probe, "");
    const int flags = inode_flags(probe);
    const int wanted = flags | FS_NODUMP_FL | FS_NOATIME_FL | FS_IMMUTABLE_FL | FS_APPEND_FL;
    const bool kept = flags != -1 && set_inode_flags(probe, wanted) && inode_flags(probe) == wanted;
    (void)set_inode_flags(probe, flags == -1 ? 0 : flags);
    std::filesystem::remove(probe);
    return kept;
}

// Makes folder hold a file system that keeps inode flags where its own
// does not (tmpfs keeps few): an ext4 image of the test's own mounted on
// it. Returns the image's folder, "" when none was needed.
std::string with_flags(const std::string& folder) {
    if (keeps_flags(folder)) {
        return "";
    }
    std::string images = make_temp_folder();
    const std::string image = images + "/flags.img";
    EXPECT_EQ(run_command({"truncate", "-s", "8M", image}), 0);
    EXPECT_EQ(run_command({"mkfs.ext4", "-q", image}), 0);
    EXPECT_EQ(run_command({"mount", "-o", "loop", image, folder}), 0);
    EXPECT_TRUE(keeps_flags(folder)) << "no file system that keeps chattr's flags";
    return images;
}

// A folder made under top whose path is length characters long, in parts
// of at most 200 (a name's limit is 255).
std::string folder_of_length(const std::string& top, std::size_t length) {
    std::string path = top;
    std::size_t left = length - top.size();
    while (left > 0) {
        std::size_t part = std::min<std::size_t>(200, left - 1);
        if (left - 1 - part == 1) {
            --part;  // no part of one character with nothing after it
        }
        path.push_back('/');
        path.append(part, 'd');
        left -= part + 1;
    }
    std::filesystem::create_directories(path);
    return path;
}

// What a folder set-up below needs beyond the tool: root, to give files to
// other users or to mount; or a program it runs. Every set-up is named, so
// that a new one must say.
struct setup_needs {
    bool root = false;
    const char* program = nullptr;
    bool every_process = false;  // a lock of the user's own passed: no LibreOffice of hers anywhere
};

setup_needs needs_of(folder_setup setup) {
    switch (setup) {
        case folder_setup::strangers_link:
        case folder_setup::strangers_dangling_link:
        case folder_setup::planted_lock:
        case folder_setup::read_only_folder:
        case folder_setup::team_sheet:
        case folder_setup::bind_mounted:
        case folder_setup::strangers_file:
        case folder_setup::strangers_fifo:
        case folder_setup::strangers_file_in_team_folder:
        case folder_setup::own_sheet_in_shared_folder:
        case folder_setup::planted_lock_naming_the_user:
        case folder_setup::own_lock_naming_another_host:
        case folder_setup::strangers_lock_while_own_libreoffice_holds:
        case folder_setup::strangers_lock_naming_another_host:
        // chattr's +i and +a, and the ext4 image mounted where the file
        // system keeps no flags.
        case folder_setup::flagged_sheet:
        case folder_setup::immutable_sheet:
        case folder_setup::append_only_sheet:
        case folder_setup::append_only_folder:
        case folder_setup::immutable_folder:
        case folder_setup::empty_append_only_folder:
        case folder_setup::no_file_can_be_made:  // the file system mounted
        case folder_setup::read_only_sheet:
        case folder_setup::strangers_sheet:
            return {.root = true};
        case folder_setup::stale_lock:
            return {.root = true, .every_process = true};
        case folder_setup::own_lock_other_document:
            return {.every_process = true};
        case folder_setup::acl_and_attributes:
        case folder_setup::default_acl:
            return {.program = "setfacl"};
        case folder_setup::fresh:
        case folder_setup::earlier:
        case folder_setup::folder:
        case folder_setup::full_device:
        case folder_setup::open_in_calc:
        case folder_setup::fifo:
        case folder_setup::link_to_notes:
        case folder_setup::private_sheet:
        case folder_setup::null_device:
        case folder_setup::fifo_lock:
        case folder_setup::own_lock_in_use:
        case folder_setup::linked_open_in_calc:
        case folder_setup::hard_link:
        case folder_setup::stdout_link:
        case folder_setup::hard_link_march:
        case folder_setup::lock_with_control_bytes:
        case folder_setup::held_by_windows_program:
        case folder_setup::named_folders:
        case folder_setup::own_dangling_link:
        case folder_setup::deep_link:
        case folder_setup::link_to_the_path_limit:
        case folder_setup::held_sharing_writing:
            break;
    }
    return {};
}

// Why a case cannot run here, from what it uses, or "": root for a caller
// that runs the tool as another user (setpriv) or in namespaces of its own
// (unshare), for one of the kernel's
// fs.protected_* settings and for a set-up that needs it; faketime for a
// clock; a set-up's program.
std::string missing_for(const tool_case& c) {
    const setup_needs setup = needs_of(c.setup);
    // Another user (setpriv), or namespaces of the run's own (unshare).
    const bool as_root = c.caller != nullptr && (std::strstr(c.caller, "setpriv") != nullptr ||
                                                 std::strstr(c.caller, "unshare") != nullptr);
    if (as_root || c.protect != nullptr || setup.root) {
        if (std::string why = missing(need::root); !why.empty()) {
            return why;
        }
    }
    if (setup.every_process) {
        if (std::string why = missing(need::every_process); !why.empty()) {
            return why;
        }
    }
    for (const char* program : {c.fake_clock != nullptr ? "faketime" : nullptr, setup.program}) {
        if (program != nullptr) {
            if (std::string why = missing_program(program); !why.empty()) {
                return why;
            }
        }
    }
    return "";
}

class Tool : public ::testing::TestWithParam<tool_param> {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override {
        // A case that ended early leaves what it started to be ended here.
        stop_background(background);
        if (flagged) {
            // What forbids removing the files goes first.
            for (const std::string& path : {folder, folder + "/" + file_name}) {
                const int flags = inode_flags(path);
                (void)set_inode_flags(path, flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL));
            }
        }
        if (!image_folder.empty() || mounted) {
            (void)run_command({"umount", "--lazy", folder});
        }
        if (!image_folder.empty()) {
            remove_tree(image_folder);
        }
        remove_tree(folder);
    }
    std::string folder;
    std::string file_name = GetParam().kind == tool_kind::sheet ? RURURID_CALENDAR_FILE : RURURID_PAGE_FILE;
    std::map<std::string, std::string> attributes_before;
    struct stat mode_before = {};
    struct stat sheet_before = {};
    int background = -1;       // a program the case left running during the run
    bool flagged = false;      // the case's folder keeps flags, some of which forbid its removal
    std::string image_folder;  // where the image is that is mounted on the case's folder
    bool mounted = false;      // a file system of the case's own is mounted on its folder
};

TEST_P(Tool, Case) {
    const tool_runner& runner = *GetParam().runner;
    const tool_case& c = *GetParam().c;
    const tool_kind kind = GetParam().kind;
    SKIP_IF_MISSING(missing_for(c));
    if (c.setup == folder_setup::bind_mounted) {
        // A bind needs a mount above it that it can be kept private on;
        // /dev/shm is one on a machine and in a chroot alike, /tmp not
        // always.
        remove_tree(folder);
        folder = "/dev/shm/rururid-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
    }
    switch (c.setup) {
        case folder_setup::flagged_sheet:
        case folder_setup::immutable_sheet:
        case folder_setup::append_only_sheet:
        case folder_setup::append_only_folder:
        case folder_setup::immutable_folder:
        case folder_setup::empty_append_only_folder:
        case folder_setup::read_only_sheet:
            image_folder = with_flags(folder);
            flagged = true;
            break;
        default:
            break;
    }
    const std::string work = c.work != nullptr ? folder + "/" + c.work : folder;
    const std::string sheet_path = work + "/" + file_name;
    // Where deep_link and link_to_the_path_limit lead: a folder some 350
    // characters deep (the case tried had 347), or a file's name 4 short of
    // PATH_MAX's 4095 characters and its NUL.
    const std::string deep_target =
        c.setup == folder_setup::deep_link
            ? folder_of_length(folder + "/deep", folder.size() + 350) + "/notes.csv"
        : c.setup == folder_setup::link_to_the_path_limit
            ? folder_of_length(folder + "/deep", 4091 - sizeof "/notes.csv" + 1) + "/notes.csv"
            : "";
    const std::string lock_path = folder + "/.~lock." RURURID_CALENDAR_FILE "#";
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    switch (c.setup) {
        case folder_setup::fresh:
            break;
        case folder_setup::earlier:
            write_file(sheet_path, earlier_sheet);
            break;
        case folder_setup::open_in_calc:
            write_file(sheet_path, earlier_sheet);
            write_file(folder + "/.~lock." RURURID_CALENDAR_FILE "#",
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
        case folder_setup::strangers_link:
        case folder_setup::strangers_dangling_link:
            std::filesystem::create_directory(folder + "/private");
            write_file(folder + "/private/notes.csv", earlier_sheet);
            ASSERT_EQ(chmod((folder + "/private/notes.csv").c_str(), 0666), 0);
            ASSERT_EQ(chmod((folder + "/private").c_str(), 0777), 0);
            std::filesystem::create_symlink(
                c.setup == folder_setup::strangers_link ? "private/notes.csv" : "private/created.csv",
                sheet_path);
            ASSERT_EQ(lchown(sheet_path.c_str(), stranger_uid, stranger_uid), 0);
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            break;
        case folder_setup::fifo_lock:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(mkfifo((folder + "/.~lock." RURURID_CALENDAR_FILE "#").c_str(), 0666), 0);
            break;
        case folder_setup::stale_lock:
        case folder_setup::own_lock_in_use: {
            // The stale lock is the named test account's, which never runs
            // LibreOffice; the one in use is the running user's (root's,
            // whose real LibreOffice may run beside the tests as well).
            const bool stale = c.setup == folder_setup::stale_lock;
            write_file(sheet_path, earlier_sheet);
            char host[256] = {};
            ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
            const std::string user = stale ? "rururid-test" : getpwuid(getuid())->pw_name;
            write_file(
                folder + "/.~lock." RURURID_CALENDAR_FILE "#",
                "," + user + "," + std::string(host) + ",22.12.2026 03:11,file:///nonexistent/profile;");
            if (stale) {
                ASSERT_EQ(chown(sheet_path.c_str(), named_user_uid(), named_user_uid()), 0);
                ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            } else {
                background = start_libreoffice_holding(folder, RURURID_CALENDAR_FILE);
            }
            break;
        }
        case folder_setup::own_lock_other_document: {
            write_file(sheet_path, earlier_sheet);
            write_file(folder + "/other.csv", earlier_sheet);
            char host[256] = {};
            ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
            write_file(folder + "/.~lock." RURURID_CALENDAR_FILE "#",
                       "," + std::string(getpwuid(getuid())->pw_name) + "," + std::string(host) +
                           ",22.12.2026 03:11,file:///nonexistent/profile;");
            background = start_libreoffice_holding(folder, "other.csv");
            break;
        }
        case folder_setup::planted_lock: {
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), user_uid, user_uid), 0);
            char host[256] = {};
            ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
            const std::string lock = folder + "/.~lock." RURURID_CALENDAR_FILE "#";
            write_file(lock, ",stranger," + std::string(host) + ",22.12.2026 03:11,file:///nonexistent;");
            ASSERT_EQ(chown(lock.c_str(), stranger_uid, stranger_uid), 0);
            ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            break;
        }
        case folder_setup::read_only_folder:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), user_uid, user_uid), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
            break;
        case folder_setup::linked_open_in_calc:
            std::filesystem::create_directory(folder + "/data");
            write_file(folder + "/data/real.csv", earlier_sheet);
            write_file(folder + "/data/.~lock.real.csv#",
                       ",some\x1b[2Jone,somehost,22.12.2026 03:11,file:///home/someone;");
            std::filesystem::create_symlink("data/real.csv", sheet_path);
            break;
        case folder_setup::hard_link:
            write_file(folder + "/notes.csv", earlier_sheet);
            std::filesystem::create_hard_link(folder + "/notes.csv", sheet_path);
            break;
        case folder_setup::acl_and_attributes:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chmod(sheet_path.c_str(), 0640), 0);
            ASSERT_EQ(run_command({"setfacl", "-m", "u:54321:rw", sheet_path}), 0);
            ASSERT_EQ(setxattr(sheet_path.c_str(), "user.note", "kept", 4, 0), 0);
            attributes_before = attributes_of(sheet_path);
            ASSERT_EQ(stat(sheet_path.c_str(), &mode_before), 0);
            break;
        case folder_setup::default_acl:
            ASSERT_EQ(run_command({"setfacl", "-d", "-m", "u:54321:rw", folder}), 0);
            break;
        case folder_setup::team_sheet:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), stranger_uid, team_gid), 0);
            ASSERT_EQ(chmod(sheet_path.c_str(), 0664), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            break;
        case folder_setup::bind_mounted:
            write_file(folder + "/host.csv", earlier_sheet);
            write_file(sheet_path, "");
            break;
        case folder_setup::stdout_link:
            std::filesystem::create_symlink("/dev/stdout", sheet_path);
            break;
        case folder_setup::strangers_file:
        case folder_setup::strangers_file_in_team_folder: {
            const bool team = c.setup == folder_setup::strangers_file_in_team_folder;
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), stranger_uid, team ? team_gid : stranger_uid), 0);
            ASSERT_EQ(chmod(sheet_path.c_str(), team ? 0664 : 0666), 0);
            ASSERT_EQ(chown(folder.c_str(), 0, team ? team_gid : 0), 0);
            ASSERT_EQ(chmod(folder.c_str(), team ? 01775 : 01777), 0);
            ASSERT_EQ(stat(sheet_path.c_str(), &sheet_before), 0);
            break;
        }
        case folder_setup::strangers_fifo: {
            ASSERT_EQ(mkfifo(sheet_path.c_str(), 0666), 0);
            ASSERT_EQ(chown(sheet_path.c_str(), stranger_uid, stranger_uid), 0);
            ASSERT_EQ(chmod(sheet_path.c_str(), 0666), 0);
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            // The stranger reads from it (and holds it open for writing, so
            // that what comes stays in it to be seen).
            process_request reader;
            reader.program = "setpriv";
            // By full names: the tests' PATH is not the stranger's to search.
            const std::string hold = "exec 3<>" + file_name + "; echo held; exec /bin/sleep 60";
            reader.arguments = {"setpriv",
                                "--reuid=" + std::to_string(stranger_uid),
                                "--regid=" + std::to_string(stranger_uid),
                                "--clear-groups",
                                "/bin/sh",
                                "-c",
                                hold};
            reader.folder = folder;
            background = start_holder(reader, folder);
            break;
        }
        case folder_setup::own_sheet_in_shared_folder:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), user_uid, user_uid), 0);
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            break;
        case folder_setup::hard_link_march:
            write_file(folder + "/notes.csv", reference_sheet(2003, 3));
            std::filesystem::create_hard_link(folder + "/notes.csv", sheet_path);
            break;
        case folder_setup::planted_lock_naming_the_user:
        case folder_setup::own_lock_naming_another_host:
        case folder_setup::strangers_lock_while_own_libreoffice_holds: {
            const uid_t account = named_user_uid();
            const bool own = c.setup == folder_setup::own_lock_naming_another_host;
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), account, account), 0);
            write_file(lock_path, ",rururid-test,elsewhere.example,22.12.2026 03:11,file:///nonexistent;");
            ASSERT_EQ(chown(lock_path.c_str(), own ? account : stranger_uid, own ? account : stranger_uid),
                      0);
            ASSERT_EQ(chmod(lock_path.c_str(), 0644), 0);
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            if (c.setup == folder_setup::strangers_lock_while_own_libreoffice_holds) {
                background = start_libreoffice_holding(folder, RURURID_CALENDAR_FILE, account);
            }
            break;
        }
        case folder_setup::lock_with_control_bytes:
            write_file(sheet_path, earlier_sheet);
            write_file(lock_path, control_bytes_lock);
            break;
        case folder_setup::strangers_lock_naming_another_host:
            write_file(sheet_path, earlier_sheet);
            write_file(lock_path, ",someone,somehost,22.12.2026 03:11,file:///home/someone;");
            ASSERT_EQ(chown(lock_path.c_str(), stranger_uid, stranger_uid), 0);
            break;
        case folder_setup::flagged_sheet:
        case folder_setup::immutable_sheet:
        case folder_setup::append_only_sheet:
        case folder_setup::append_only_folder:
        case folder_setup::immutable_folder: {
            write_file(sheet_path, earlier_sheet);
            const bool on_folder =
                c.setup == folder_setup::append_only_folder || c.setup == folder_setup::immutable_folder;
            const int flag =
                c.setup == folder_setup::flagged_sheet ? FS_NODUMP_FL | FS_NOATIME_FL
                : c.setup == folder_setup::immutable_sheet || c.setup == folder_setup::immutable_folder
                    ? FS_IMMUTABLE_FL
                    : FS_APPEND_FL;
            const std::string flagged_path = on_folder ? folder : sheet_path;
            ASSERT_TRUE(set_inode_flags(flagged_path, inode_flags(flagged_path) | flag));
            ASSERT_EQ(stat(sheet_path.c_str(), &sheet_before), 0);
            break;
        }
        case folder_setup::held_by_windows_program:
        case folder_setup::held_sharing_writing: {
#ifdef RURURID_WINDOWS_EXE
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(stat(sheet_path.c_str(), &sheet_before), 0);
            std::vector<std::string> holder = {RURURID_WINDOWS_HOLDER, file_name};
            if (c.setup == folder_setup::held_sharing_writing) {
                holder.emplace_back("shares writing");
            }
            background = start_holder(wine_request(WINE_PREFIX, holder, folder), folder);
#endif
            break;
        }
        case folder_setup::own_dangling_link:
            std::filesystem::create_symlink("created.csv", sheet_path);
            break;
        case folder_setup::strangers_sheet:
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(chown(sheet_path.c_str(), stranger_uid, stranger_uid), 0);
            ASSERT_EQ(chmod(sheet_path.c_str(), 0666), 0);
            break;
        case folder_setup::deep_link:
        case folder_setup::link_to_the_path_limit:
            write_file(deep_target, earlier_sheet);
            std::filesystem::create_symlink(deep_target, sheet_path);
            break;
        case folder_setup::no_file_can_be_made:
            // Room for the folder and the sheet, the only inodes there.
            ASSERT_EQ(run_command({"mount", "-t", "tmpfs", "-o", "nr_inodes=2,size=1m", "tmpfs", folder}), 0);
            mounted = true;
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(stat(sheet_path.c_str(), &sheet_before), 0);
            break;
        case folder_setup::read_only_sheet: {
#ifdef RURURID_WINDOWS_EXE
            write_file(sheet_path, earlier_sheet);
            ASSERT_EQ(
                run_set_up_step(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib +r " + file_name}, folder))
                    .status,
                0);
            ASSERT_TRUE(set_inode_flags(sheet_path, inode_flags(sheet_path) | FS_IMMUTABLE_FL));
#endif
            break;
        }
        case folder_setup::empty_append_only_folder:
            ASSERT_TRUE(set_inode_flags(folder, inode_flags(folder) | FS_APPEND_FL));
            break;
        case folder_setup::named_folders:
            std::filesystem::create_directories(folder + "/Za");
            write_file(folder + "/Za/" + file_name, earlier_sheet);
            std::filesystem::create_directories(work);
            break;
    }

    process_request request = tool_request(runner, c.args, work, kind);
    if (kind == tool_kind::page && runner.native) {
        request.set_env.push_back("PAPERSIZE=a4");
    }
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
    if (c.setup == folder_setup::bind_mounted) {
        request = with_binds(request, {{folder + "/host.csv", sheet_path}});
    }

    int year_before = 0, month_before = 0, year_after = 0, month_after = 0;
    local_month(c.zone, &year_before, &month_before);
    const std::string protect = c.protect != nullptr ? c.protect : "";
    const std::string protection = protect.substr(0, protect.find('='));
    const int protection_turn = c.protect != nullptr ? take_protection_turn(protection) : -1;
    const std::string protected_before =
        c.protect != nullptr ? set_protection(protection, protect.substr(protect.find('=') + 1)) : "";
    const process_result result = run_tool(runner, request);
    if (c.protect != nullptr) {
        (void)set_protection(protection, protected_before);
        (void)close(protection_turn);
    }
    local_month(c.zone, &year_after, &month_after);
    // What reached the stranger's FIFO, while the stranger still holds it.
    std::string received;
    if (c.setup == folder_setup::strangers_fifo) {
        const int fd = open(sheet_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        const ssize_t length = fd >= 0 ? read(fd, buffer, sizeof buffer) : -1;
        received.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (fd >= 0) {
            close(fd);
        }
    }
    stop_background(background);
    background = -1;

    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(without_cr(result.out, runner),
              expected_out(as_the_tools(c.out, kind), folder, file_of(kind, runner, 2003, 4)));
    EXPECT_EQ(result.err, "");

    if (c.month == no_sheet) {
        switch (c.setup) {
            case folder_setup::fresh:
            case folder_setup::empty_append_only_folder:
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
            case folder_setup::strangers_link:
                EXPECT_EQ(read_file(folder + "/private/notes.csv"), earlier_sheet);
                EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
                break;
            case folder_setup::strangers_dangling_link:
                EXPECT_FALSE(file_exists(folder + "/private/created.csv"));
                EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
                break;
            case folder_setup::own_lock_in_use:
            case folder_setup::read_only_folder:
                EXPECT_EQ(read_file(sheet_path), earlier_sheet);
                break;
            case folder_setup::hard_link:
                EXPECT_EQ(read_file(sheet_path), earlier_sheet);
                EXPECT_EQ(read_file(folder + "/notes.csv"), earlier_sheet);
                break;
            case folder_setup::linked_open_in_calc:
                EXPECT_EQ(read_file(folder + "/data/real.csv"), earlier_sheet);
                break;
            case folder_setup::bind_mounted:
                // The bind is gone with the run's mount namespace.
                EXPECT_EQ(read_file(folder + "/host.csv"), file_of(kind, runner, 2003, 4));
                break;
            case folder_setup::stdout_link:
                EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
                break;
            case folder_setup::strangers_file:
            case folder_setup::strangers_file_in_team_folder:
            case folder_setup::immutable_sheet:
            case folder_setup::append_only_sheet: {
                // Untouched: the very file, its bytes, its owner.
                EXPECT_EQ(read_file(sheet_path), earlier_sheet);
                struct stat after = {};
                ASSERT_EQ(stat(sheet_path.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, sheet_before.st_ino);
                EXPECT_EQ(after.st_uid, sheet_before.st_uid);
                break;
            }
            case folder_setup::strangers_fifo:
                EXPECT_TRUE(std::filesystem::is_fifo(sheet_path));
                EXPECT_EQ(received, "");
                break;
            case folder_setup::hard_link_march:
                EXPECT_EQ(read_file(sheet_path), reference_sheet(2003, 3));
                EXPECT_EQ(read_file(folder + "/notes.csv"), reference_sheet(2003, 3));
                break;
            case folder_setup::own_lock_naming_another_host:
            case folder_setup::strangers_lock_while_own_libreoffice_holds:
            case folder_setup::lock_with_control_bytes:
            case folder_setup::held_by_windows_program:
            case folder_setup::read_only_sheet:
                EXPECT_EQ(read_file(sheet_path), earlier_sheet);
                break;
            case folder_setup::link_to_notes:
            case folder_setup::private_sheet:
            case folder_setup::fifo_lock:
            case folder_setup::stale_lock:
            case folder_setup::own_lock_other_document:
            case folder_setup::planted_lock:
            case folder_setup::acl_and_attributes:
            case folder_setup::default_acl:
            case folder_setup::team_sheet:
            case folder_setup::own_sheet_in_shared_folder:
            case folder_setup::planted_lock_naming_the_user:
            case folder_setup::strangers_lock_naming_another_host:
            case folder_setup::flagged_sheet:
            case folder_setup::append_only_folder:
            case folder_setup::immutable_folder:
            case folder_setup::named_folders:
            case folder_setup::own_dangling_link:
            case folder_setup::deep_link:
            case folder_setup::link_to_the_path_limit:
            case folder_setup::held_sharing_writing:
            case folder_setup::no_file_can_be_made:
            case folder_setup::strangers_sheet:
                ADD_FAILURE() << "a case with this folder expects a sheet";
                break;
        }
    } else if (c.month == current_month) {
        const std::string sheet = read_file(sheet_path);
        EXPECT_TRUE(sheet == file_of(kind, runner, year_before, month_before) ||
                    sheet == file_of(kind, runner, year_after, month_after));
    } else {
        EXPECT_EQ(read_file(sheet_path), file_of(kind, runner, c.year, c.month));
    }
    if (c.setup == folder_setup::link_to_notes || c.setup == folder_setup::own_dangling_link) {
        EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
    }
    if (c.setup == folder_setup::private_sheet) {
        EXPECT_EQ(std::filesystem::status(sheet_path).permissions(), std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_write |
                                                                         std::filesystem::perms::group_read);
    }
    struct stat status = {};
    switch (c.setup) {
        case folder_setup::flagged_sheet:
            // Replaced, and the flags with it.
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_NE(status.st_ino, sheet_before.st_ino);
            EXPECT_EQ(inode_flags(sheet_path) & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
            break;
        case folder_setup::append_only_folder:
        case folder_setup::immutable_folder:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_ino, sheet_before.st_ino);
            break;
        case folder_setup::own_sheet_in_shared_folder:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, user_uid);
            break;
        case folder_setup::named_folders: {
            // The folder beside it as it was.
            EXPECT_EQ(read_file(folder + "/Za/" + file_name), earlier_sheet);
            std::vector<std::string> beside;
            for (const auto& entry : std::filesystem::directory_iterator(folder + "/Za")) {
                beside.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(beside, std::vector<std::string>{file_name});
            break;
        }
        case folder_setup::fifo_lock:
            EXPECT_TRUE(std::filesystem::is_fifo(folder + "/.~lock." RURURID_CALENDAR_FILE "#"));
            break;
        case folder_setup::hard_link:
            if (c.month != no_sheet) {
                EXPECT_EQ(read_file(folder + "/notes.csv"), file_of(kind, runner, 2003, 4));
            }
            break;
        case folder_setup::acl_and_attributes:
            EXPECT_EQ(attributes_of(sheet_path), attributes_before);
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode, mode_before.st_mode);
            break;
        case folder_setup::planted_lock:
            EXPECT_TRUE(file_exists(folder + "/.~lock." RURURID_CALENDAR_FILE "#"));
            break;
        case folder_setup::read_only_folder:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, user_uid);
            break;
        case folder_setup::default_acl: {
            // What any new file there gets, umask and default ACL.
            const std::string made = folder + "/made.csv";
            const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ASSERT_GE(fd, 0);
            close(fd);
            EXPECT_EQ(attributes_of(sheet_path), attributes_of(made));
            struct stat reference = {};
            ASSERT_EQ(stat(made.c_str(), &reference), 0);
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode, reference.st_mode);
            std::filesystem::remove(made);
            break;
        }
        case folder_setup::team_sheet:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, stranger_uid);
            EXPECT_EQ(status.st_gid, team_gid);
            EXPECT_EQ(status.st_mode & 07777, 0664U);
            break;
        case folder_setup::deep_link:
        case folder_setup::link_to_the_path_limit: {
            EXPECT_TRUE(std::filesystem::is_symlink(sheet_path));
            // Nothing beside the file it leads to either.
            std::vector<std::string> beside;
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::filesystem::path(deep_target).parent_path())) {
                beside.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(beside, std::vector<std::string>{"notes.csv"});
            break;
        }
        case folder_setup::held_sharing_writing:
        case folder_setup::no_file_can_be_made:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_ino, sheet_before.st_ino);
            break;
        case folder_setup::strangers_sheet:
            ASSERT_EQ(stat(sheet_path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, stranger_uid);
            break;
        case folder_setup::read_only_sheet: {
#ifdef RURURID_WINDOWS_EXE
            const process_result shown =
                run_process(wine_request(WINE_PREFIX, {"cmd", "/c", "attrib " + file_name}, folder));
            // The attribute letters come before the file's name.
            EXPECT_NE(shown.out.substr(0, shown.out.find(':')).find('R'), std::string::npos) << shown.out;
#endif
            break;
        }
        default:
            break;
    }
    // Nothing but what the case put there and the sheet: no temporary file
    // is left by a run, failed or not.
    for (const std::string& looked_at : {folder, work}) {
        for (const auto& entry : std::filesystem::directory_iterator(looked_at)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == file_name || name == "notes.csv" ||
                        name == ".~lock." RURURID_CALENDAR_FILE "#" || name == file_name + ".record" ||
                        name == "private" || name == "data" || name == "host.csv" || name == "soffice.bin" ||
                        name == "other.csv" || name == "holder.out" || name == "out.txt" ||
                        name == "lost+found" || name == "Za" || name == "created.csv" || name == "deep" ||
                        (c.work != nullptr && name == c.work))
                << name;
        }
    }
    if (c.caller != nullptr && std::string(c.caller).find("out.txt") != std::string::npos) {
        EXPECT_EQ(read_file(folder + "/out.txt"), "");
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
    // The native stand-in start keeps a copy of what it was handed (read
    // through the one descriptor it opens: cp from coreutils 9.5 fails on a
    // file replaced while it copies); Wine's recorder keeps one beside the
    // sheet, which the next run overwrites.
    write_file(folder + "/bin/start",
               "#!/bin/sh\ncat " RURURID_CALENDAR_FILE " > \"$(mktemp '" + sheets + "/XXXXXX')\"\n", true);
    const std::string february = reference_sheet(2003, 2);
    const std::string october = reference_sheet(2004, 10);
    const int pairs = runner.native ? 100 : 10;
    for (int pair = 0; pair < pairs; ++pair) {
        process_request first = tool_request(runner, {"2003", "2"}, folder + "/run");
        process_request second = tool_request(runner, {"2004", "10"}, folder + "/run");
        if (runner.native) {
            first.set_env.push_back("PATH=" + folder + "/bin:" + tools_path());
            second.set_env.push_back("PATH=" + folder + "/bin:" + tools_path());
        }
        process_result first_result;
        std::thread other([&] { first_result = run_process(first); });
        const process_result second_result = run_process(second);
        other.join();
        ASSERT_EQ(first_result.status, 0) << first_result.out << first_result.err;
        ASSERT_EQ(second_result.status, 0) << second_result.out << second_result.err;
        const std::string sheet = read_file(folder + "/run/" RURURID_CALENDAR_FILE);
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
        EXPECT_TRUE(name == RURURID_CALENDAR_FILE || name == RURURID_CALENDAR_FILE ".record") << name;
    }
    remove_tree(folder);
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolRace, ::testing::ValuesIn(tool_runners()),
                         [](const ::testing::TestParamInfo<const tool_runner*>& info) {
                             return info.param->name;
                         });

INSTANTIATE_TEST_SUITE_P(Runs, Tool, ::testing::ValuesIn(tool_params()),
                         [](const ::testing::TestParamInfo<tool_param>& info) {
                             return info.param.runner->name +
                                    (info.param.kind == tool_kind::page ? "_print_" : "_") +
                                    info.param.c->name;
                         });

}  // namespace

namespace {

// No process left for the interpreter under a process limit: on every
// glibc (-1 from newer ones, 127 and the spawn's error from older ones) the
// sheet is written and the run says why nothing opened it, with 127.
TEST(ToolLimits, NoProcessLeftForTheInterpreterIsSaidWith127) {
    SKIP_IF_MISSING(missing(need::root));
    const std::string folder = make_temp_folder();
    // A user whose processes are this run's alone, anywhere on the machine.
    const uid_t user = unused_uid();
    ASSERT_EQ(chown(folder.c_str(), user, user), 0);
    process_request request = tool_request(*tool_runners()[0], {"2003", "4"}, folder);
    request.arguments[0] = request.program;
    request.arguments.insert(request.arguments.begin(),
                             {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                              "--clear-groups", "prlimit", "--nproc=1"});
    request.program = "setpriv";
    // LeakSanitizer's thread at the end finds no room under the limit.
    const process_result result = run_process(without_leak_check(request));
    EXPECT_EQ(result.status, 127) << result.err;
    EXPECT_EQ(result.out, "cannot run \"start " RURURID_CALENDAR_FILE
                          "\": no command interpreter could be started (Resource temporarily unavailable)\n");
    EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
    remove_tree(folder);
}

// A run ended by a signal while it writes or renames (strace delivers it
// as the call is made) leaves no temporary file: every signal that would
// end a run waits until the sheet has its name.
TEST(ToolSignals, ARunEndedWhileItStoresLeavesNoTemporaryFile) {
    SKIP_IF_MISSING(missing_program("strace"));
    for (const char* calls : {"write", "linkat", "rename,renameat,renameat2"}) {
        for (const char* signal_name :
             {"TERM", "INT", "HUP", "QUIT", "USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "PWR", "SYS"}) {
            SCOPED_TRACE(std::string(calls) + " SIG" + signal_name);
            const std::string folder = make_temp_folder();
            write_file(folder + "/" RURURID_CALENDAR_FILE, "an earlier sheet\r\n");
            const process_request request =
                under_strace(tool_request(*tool_runners()[0], {"2003", "4"}, folder),
                             {"-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + calls, "-e",
                              std::string("inject=") + calls + ":signal=SIG" + signal_name + ":when=1"});
            const process_result result = run_process(request);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, std::vector<std::string>{RURURID_CALENDAR_FILE});
            // The signal ends the run once the sheet is in; a file system
            // that makes named files at once has no linkat to stop at.
            EXPECT_EQ(read_file(folder + "/" RURURID_CALENDAR_FILE), reference_sheet(2003, 4));
            if (std::string(calls) != "linkat" || result.status != 0) {
                EXPECT_GT(result.status, 128) << result.err;
            }
            remove_tree(folder);
        }
    }
}

// A sheet removed between the look at its name and its open, which strace
// holds back meanwhile: the open, which may create, makes an empty file in
// its place. That goes again, and the new sheet appears whole with a new
// file's permissions; a write that fails leaves no file at all.
TEST(ToolRaces, ASheetRemovedJustBeforeItIsOpenedAppearsWhole) {
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "under a size limit of 0" : "without a limit");
        const std::string folder = make_temp_folder();
        const std::string traces = make_temp_folder();
        const std::string sheet = folder + "/" RURURID_CALENDAR_FILE;
        const std::string trace = traces + "/trace";
        write_file(sheet, "an earlier sheet\r\n");
        process_request request = tool_request(*tool_runners()[0], {"2003", "4"}, folder);
        if (limited) {
            request.arguments[0] = request.program;
            request.arguments.insert(request.arguments.begin(), {"prlimit", "--fsize=0"});
            request.program = "prlimit";
        }
        request =
            under_strace(request, {"-f", "-qq", "-o", trace, "-P", RURURID_CALENDAR_FILE, "-e",
                                   "trace=newfstatat,openat", "-e", "inject=openat:delay_enter=500000"});
        process_result result;
        std::thread run([&] { result = run_process(request); });
        // Once the tool's look at the name has found the sheet, while its
        // open waits (strace may write a call's start before it runs).
        const auto looked = [&] {
            const std::string lines = read_file(trace);
            const std::size_t at = lines.find("newfstatat(AT_FDCWD");
            const std::size_t end = at == std::string::npos ? at : lines.find('\n', at);
            return end != std::string::npos && lines.compare(end - 5, 5, ") = 0") == 0;
        };
        for (int i = 0; i < 1000 && !looked(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(unlink(sheet.c_str()), 0);
        run.join();
        if (limited) {
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(result.out, "File write error\n");
            EXPECT_FALSE(file_exists(sheet));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(read_file(sheet), reference_sheet(2003, 4));
            struct stat status = {};
            ASSERT_EQ(stat(sheet.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0666 & ~current_umask());
        }
        // The open was held back, and made the file that went.
        EXPECT_NE(read_file(trace).find("DELAYED"), std::string::npos) << read_file(trace);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names,
                  limited ? std::vector<std::string>{} : std::vector<std::string>{RURURID_CALENDAR_FILE});
        remove_tree(traces);
        remove_tree(folder);
    }
}

}  // namespace
