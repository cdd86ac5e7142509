// Characters looked for in text by hand rather than with the C library's
// strchr and strrchr: each function of the C library that the tool
// imports costs every start of it a binding.
#pragma once

// The last c in text, or nullptr.
inline const char* last_of(const char* text, char c) {
    const char* found = nullptr;
    for (; *text != '\0'; ++text) {
        found = *text == c ? text : found;
    }
    return found;
}

inline char* last_of(char* text, char c) {
    return const_cast<char*>(last_of(static_cast<const char*>(text), c));
}

// True when text holds c.
inline bool contains(const char* text, char c) {
    for (; *text != '\0'; ++text) {
        if (*text == c) {
            return true;
        }
    }
    return false;
}
