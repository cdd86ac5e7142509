// Text in the key-file format of desktop entries and mimeapps.list, read
// as GLib reads it for GIO: a file GLib would refuse counts for nothing, a
// value whose escapes GLib refuses for nothing, and the blanks GLib keeps
// are kept.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Calls visit for each key of text with its group and its value, in the
// file's order, a key given again too (the last one counts, as GLib has
// it); *first_group is the file's first group. False when GLib would not
// load the file at all: a line that is no group, key or comment (blanks
// before it are allowed), a key before the first group, a group or key
// name that GLib refuses, an Encoding other than UTF-8 in the first group.
using key_visitor = std::function<void(std::string_view group, std::string_view key, std::string_view value)>;
bool read_key_file(std::string_view text, const key_visitor& visit, std::string* first_group);

// A string value with its escapes undone (\s \n \t \r \\); false for any
// other escape, one at the end, or a value that is not UTF-8.
bool key_file_string(std::string_view value, std::string* text);

// A list value split at its semicolons (\; within an item), each item's
// escapes undone; an empty last item dropped. False as key_file_string.
bool key_file_list(std::string_view value, std::vector<std::string>* items);

// True for a boolean value of true (true or 1, blanks after it allowed).
bool key_file_true(std::string_view value);

// The languages whose translations (Name[de]) count, best first, as GLib
// names them: from LANGUAGE, LC_ALL, LC_MESSAGES or LANG, the first that
// is set, each name followed by its shorter forms, then C.
std::vector<std::string> language_names();
