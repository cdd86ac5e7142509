// A desktop entry's command line as GIO turns it into a program's words:
// the entry's string escapes undone, the field codes filled in with the
// file (each quoted as a shell quotes it), then the line split as a shell
// splits it. Pure text: start hands the application what GIO would.
#pragma once

#include <string>
#include <vector>

// The value of a desktop entry's string key as written in the file, with
// its escapes undone: \s \n \t \r \\ (any other backslash stays).
std::string unescape_entry_string(const std::string& value);

// text in single quotes, as a shell reads it back as the same one word.
std::string shell_quote(const std::string& text);

// Splits line into words as a POSIX shell would without expanding
// anything: blanks between words, single quotes, double quotes (in which a
// backslash escapes only $ ` " \ and a new line), a backslash before any
// other character, # beginning a comment at the start of a word. False for
// an unfinished quote or a line with no word.
bool split_shell_words(const std::string& line, std::vector<std::string>* words);

// What the field codes of an entry stand for.
struct entry_fields {
    std::string name;      // %c, the entry's Name
    std::string icon;      // %i, its Icon ("" for none)
    std::string location;  // %k, the entry's file
};

// exec (already unescaped) with its field codes filled in for one file, as
// GIO fills them in: %f %F %u %U the file (the first of them only), %d %D
// its folder and %n %N its name (taking the file too), %i --icon ICON,
// %c the name, %k the location, %% a percent sign, any other code dropped;
// the file appended when no code took it; each value quoted with
// shell_quote, as GLib's g_shell_quote quotes it.
std::string expand_exec(const std::string& exec, const entry_fields& fields, const std::string& file);
