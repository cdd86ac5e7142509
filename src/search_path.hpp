// What an unset PATH means to both programs: the interpreter's default
// search, kept behind the tool's own folder, and where start looks for
// programs.
#pragma once

inline constexpr char default_search_path[] = "/usr/bin:/bin";
