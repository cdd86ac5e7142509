// Where a program is, looked for as GIO looks for the programs of a
// desktop entry, so that an entry that GIO would not run is not run, and
// what is run is the file found then: no exec is tried folder by folder.
#pragma once

#include <string>

// A name with a slash as it is (a relative one from the current folder,
// made full); any other in the first folder of PATH (its empty entries the
// current folder; the default search where PATH is unset) that holds it as
// an executable file, not a folder. "" when there is none.
std::string find_program(const std::string& program);

// True when find_program finds name.
bool on_path(const char* name);
