// Text from elsewhere (the names in a lock, a file's or a display's name)
// as a message shows it on a terminal: every control character and every
// byte that is not UTF-8 as \xNN, so that nothing in it is taken for a
// terminal's escape.
#pragma once

#include <cstddef>

// The most bytes that one byte of text takes when shown.
inline constexpr std::size_t shown_bytes_per_byte = 4;

// The length bytes of text as shown into shown, which holds
// shown_bytes_per_byte * length + 1 bytes: C0 controls, DEL and the C1
// controls (U+0080 to U+009F) byte by byte as \xNN, as is every byte that
// is not part of a well-formed UTF-8 character; the rest as it is.
// Returns the end of the shown text, at its NUL.
char* shown_text(const char* text, std::size_t length, char* shown);
