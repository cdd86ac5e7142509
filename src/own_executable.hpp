// Where the running program is, as both programs need it to find what they
// ship beside it. Pure C, in a buffer of PATH_MAX bytes.
#pragma once

// The absolute path of the running executable, resolved through links,
// into resolved of PATH_MAX bytes; "" when it cannot be told. The kernel's
// answer beats argv[0] (program_path, or null), which the caller can set
// freely; argv[0] counts only where the kernel cannot say, and only when
// it holds a slash (a bare name came from PATH).
void own_executable(const char* program_path, char* resolved);

// The kernel's answer alone, from the file of this system's own: false
// where it has none.
bool kernel_executable(char* resolved);
