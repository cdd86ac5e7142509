// Where what start runs writes its output and errors: a file that start
// reads back when it fails, to say why.
#pragma once

#include <string>

// The file: anonymous and sealed at a fixed size where the system has
// that, so that an application that goes on printing for as long as it
// runs costs nothing that grows; else unlinked at once from TMPDIR or
// /tmp; else /dev/null, as the output only explains a failure.
int open_output_file();

// An unlinked file of TMPDIR or /tmp, else /dev/null (the file above,
// where nothing better can be had).
int open_unlinked_output_file();

// Everything written to the file since the last call.
std::string take_output(int fd);
