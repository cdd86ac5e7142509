// The desktop's entries for applications: their commands, the default one
// for a type, and starting LibreOffice's with the sheet's import options.
#pragma once

#include <string>
#include <vector>

// The options that make LibreOffice read the sheet without asking: comma
// (44) between cells, the double quote (34) around text, Shift_JIS (64),
// from line 1.
inline constexpr const char libreoffice_sheet_filter[] = "--infilter=CSV:44,34,64,1";

// Splits the Exec value of a desktop entry into its words, undoing the
// entry's double quotes and backslash escapes; false when it does not parse.
bool parse_desktop_exec(const std::string& exec, std::vector<std::string>* words);

// True when the program of a desktop entry's command is LibreOffice's own
// (libreoffice, soffice or localc, with or without a folder or a version
// number such as libreoffice7.4), which takes import options; not a
// sandbox launcher (flatpak, snap, env ...) that stands in front of it.
bool is_libreoffice_program(const std::string& program);

// The command of a desktop entry with file in place of its file or URL
// field code (%f %F %u %U), extra just before it, and the other field codes
// dropped; file and extra are appended when the entry names no file.
std::vector<std::string> command_for_file(const std::vector<std::string>& exec_words, const std::string& file,
                                          const std::string& extra);

// The name with the current folder in front when it is relative.
std::string absolute(const std::string& name);

// The command that opens file in LibreOffice with the sheet's import
// options, from a desktop entry's words, however LibreOffice is installed:
// its own program (libreoffice, soffice, localc, perhaps with a version),
// a Flatpak (flatpak run ... org.libreoffice.LibreOffice ...) or a Snap
// (libreoffice.calc, perhaps behind env VAR=...). Empty for any other.
std::vector<std::string> libreoffice_command(const std::vector<std::string>& exec_words,
                                             const std::string& file);

// True for Gnumeric's program, which cannot read the sheet.
bool is_gnumeric_program(const std::string& program);

// The lock file that LibreOffice makes beside the file that name leads to
// once it has the file open.
std::string libreoffice_lock_for(const std::string& name);

// Runs LibreOffice from a desktop entry's Exec with the sheet's import
// options; false when exec is not LibreOffice's, in any of its forms.
bool open_in_libreoffice(const std::string& exec, const std::string& name, int messages, int* status);

// For the desktop's .csv application exec: LibreOffice is run with the
// import options; Gnumeric, which cannot read the sheet, gives way to an
// installed LibreOffice Calc, or is reported with what to install (status
// 1), saying so in one line either way. False for any other application,
// which is the opener's to start.
bool open_in_spreadsheet(const std::string& exec, const std::string& name, int messages, int* status);
