// The applications that a .csv file may be associated with and how each
// is handed the sheet so that it shows the Shift_JIS labels readable: one
// table, and the plan that it gives for the desktop's application.
#pragma once

#include <span>
#include <string>
#include <vector>

// The options that make LibreOffice read the sheet without asking: comma
// (44) between cells, the double quote (34) around text, Shift_JIS (64),
// from line 1.
inline constexpr const char libreoffice_sheet_filter[] = "--infilter=CSV:44,34,64,1";

// How a row recognises its application in a command's words.
enum class recognised_by : unsigned char {
    program,       // the program's name (after env VAR=...), a version such as 7.4 or -1.12 after it
    snap_command,  // a Snap's command whose name begins so (libreoffice.calc)
    flatpak_id,    // flatpak run [options] ID
};

struct application {
    const char* name;  // as messages name it
    recognised_by by;
    const char* pattern;
    // What makes it read the sheet, put before the file (after the id for
    // a Flatpak); nullptr for an application that cannot read it, which
    // gives way to LibreOffice Calc.
    const char* option;
    bool makes_lock;  // it marks the file with LibreOffice's lock once it has it
};

// Every application start hands the sheet in its own way.
extern const std::span<const application> applications;

// The row whose application the words run, or nullptr.
const application* find_application(const std::vector<std::string>& words);

// LibreOffice Calc's own entry, for an application that gives way to it.
struct calc_entry {
    enum class state : unsigned char { missing, hidden, installed } is = state::missing;
    std::vector<std::string> words;  // its command for the file, when installed
    std::string program;             // where its program is
};

// What start does with the desktop's application for a .csv file.
struct launch_plan {
    // The words to run, or empty when the application's own command is run
    // as the desktop has it.
    std::vector<std::string> argv;
    std::string program;         // where argv's program is, "" for the desktop application's own
    bool wait_for_lock = false;  // the application has the file once LibreOffice's lock is there
    std::string note;            // a line to say first ("" for none)
    int refusal = 0;             // non-zero: say note, run nothing and end with this status
};

// The plan for words, the desktop's application's command for file (name
// as the user gave it, for messages); calc is looked at only for an
// application that gives way.
launch_plan plan_for(const std::vector<std::string>& words, const std::string& file, const std::string& name,
                     const calc_entry& calc);

// The desktop entries of LibreOffice Calc, in every packaging.
extern const std::span<const char* const> calc_entry_ids;
