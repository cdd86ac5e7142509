// Characters looked at in text by hand rather than with the C library's
// strchr, strrchr and <cctype>: each function of the C library that the
// tool imports costs every start of it a binding, and <cctype> goes by
// the locale. The one place for these tests of characters and strings.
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

// White space as the C locale's isspace has it.
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A blank within a line, as the C locale's isblank has it.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// True for a setting (an environment variable's value) that is there and
// not empty.
inline bool is_set(const char* value) {
    return value != nullptr && value[0] != '\0';
}
