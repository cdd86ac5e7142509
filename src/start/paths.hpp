// File names and lists of them as start takes them apart: one splitter
// for each.
#pragma once

#include <string>
#include <vector>

// The folder that holds path ("." for a bare name, "/" for one at the
// root) and the name it has there.
std::string folder_of(const std::string& path);
std::string base_of(const std::string& path);

// The entries of a list such as PATH between its separators, empty ones
// included.
std::vector<std::string> split_list(const std::string& list, char separator = ':');

// name as a full path with the current folder in front when it is
// relative, written as GIO writes a file's path (repeated slashes, "." and
// ".." taken out by the letters alone); "" when the folder cannot be told
// or the whole is longer than a path may be.
std::string absolute(const std::string& name);
