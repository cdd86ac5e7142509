#include "applications.hpp"

#include <cstddef>
#include <cstring>

#include "paths.hpp"

namespace {

constexpr application application_rows[] = {
    // LibreOffice as a package (its programs, with or without a version),
    // a Snap and a Flatpak: the import options, and its lock once it has
    // the file.
    {"LibreOffice Calc", recognised_by::program, "libreoffice", libreoffice_sheet_filter, true},
    {"LibreOffice Calc", recognised_by::program, "soffice", libreoffice_sheet_filter, true},
    {"LibreOffice Calc", recognised_by::program, "localc", libreoffice_sheet_filter, true},
    {"LibreOffice Calc", recognised_by::snap_command, "libreoffice.", libreoffice_sheet_filter, true},
    {"LibreOffice Calc", recognised_by::flatpak_id, "org.libreoffice.LibreOffice", libreoffice_sheet_filter,
     true},
    // Text editors that take the character set on their command line.
    {"Mousepad", recognised_by::program, "mousepad", "--encoding=SHIFT_JIS", false},
    {"gedit", recognised_by::program, "gedit", "--encoding=SHIFT_JIS", false},
    {"Kate", recognised_by::program, "kate", "--encoding=Shift_JIS", false},
    {"Pluma", recognised_by::program, "pluma", "--encoding=SHIFT_JIS", false},
    // Takes no character set and reads the sheet as "Unsupported file
    // format".
    {"Gnumeric", recognised_by::program, "gnumeric", nullptr, false},
};

constexpr const char* calc_entry_id_rows[] = {
    "libreoffice-calc.desktop", "org.libreoffice.LibreOffice.calc.desktop", "libreoffice_calc.desktop"};

}  // namespace

const std::span<const application> applications = application_rows;
const std::span<const char* const> calc_entry_ids = calc_entry_id_rows;

namespace {

// The word that names the program: after env and its VAR=value settings,
// as a Snap's entry has them.
std::size_t program_word(const std::vector<std::string>& words) {
    std::size_t program = 0;
    if (!words.empty() && base_of(words[0]) == "env") {
        program = 1;
        while (program < words.size() && words[program].find('=') != std::string::npos) {
            ++program;
        }
    }
    return program;
}

// True when name is pattern with at most a version after it.
bool named(const std::string& name, const char* pattern) {
    return name.starts_with(pattern) &&
           name.find_first_not_of("0123456789.-", std::strlen(pattern)) == std::string::npos;
}

// Where row's option goes in words (the index it is put before), or -1
// when words are not row's application's.
long option_place(const application& row, const std::vector<std::string>& words, const std::string& file) {
    std::size_t at = program_word(words);
    const std::string name = at < words.size() ? base_of(words[at]) : "";
    switch (row.by) {
        case recognised_by::program:
            if (!named(name, row.pattern)) {
                return -1;
            }
            break;
        case recognised_by::snap_command:
            if (!name.starts_with(row.pattern) || name.size() == std::strlen(row.pattern)) {
                return -1;
            }
            break;
        case recognised_by::flatpak_id:
            if (name != "flatpak") {
                return -1;
            }
            // After the ID of "flatpak run [options] ID".
            while (at < words.size() && words[at] != "run") {
                ++at;
            }
            ++at;
            while (at < words.size() && words[at].starts_with('-')) {
                ++at;
            }
            return at < words.size() && words[at] == row.pattern ? static_cast<long>(at + 1) : -1;
    }
    // Before the file, or at the end when the command does not hand it.
    std::size_t place = at + 1;
    while (place < words.size() && words[place].find(file) == std::string::npos) {
        ++place;
    }
    return static_cast<long>(place);
}

}  // namespace

const application* find_application(const std::vector<std::string>& words) {
    for (const application& row : applications) {
        if (option_place(row, words, "") >= 0) {
            return &row;
        }
    }
    return nullptr;
}

launch_plan plan_for(const std::vector<std::string>& words, const std::string& file, const std::string& name,
                     const calc_entry& calc) {
    for (const application& row : applications) {
        const long place = option_place(row, words, file);
        if (place < 0) {
            continue;
        }
        if (row.option != nullptr) {
            launch_plan plan;
            plan.argv = words;
            plan.wait_for_lock = row.makes_lock;
            plan.argv.insert(plan.argv.begin() + place, row.option);
            return plan;
        }
        const std::string cannot_read = std::string(row.name) +
                                        ", the desktop's application for .csv files, cannot read " + name +
                                        " (Shift_JIS): ";
        if (calc.is == calc_entry::state::installed) {
            launch_plan plan = plan_for(calc.words, file, name, {});
            if (!plan.argv.empty()) {
                plan.program = calc.program;
                plan.note = cannot_read + "opened it in LibreOffice Calc instead";
                return plan;
            }
        }
        const char* const make_it =
            "make it the .csv application (xdg-mime default libreoffice-calc.desktop text/csv)";
        launch_plan refused;
        refused.note = cannot_read +
                       (calc.is == calc_entry::state::hidden
                            ? "LibreOffice Calc is installed but its desktop entry is hidden "
                              "(Hidden=true): show it again and "
                            : "install LibreOffice Calc (libreoffice-calc) and ") +
                       make_it;
        refused.refusal = 1;
        return refused;
    }
    return {};
}
