// Numbers as plain decimal text, for the fixed buffers of the tool's path.
#pragma once

// The digits of value (no sign, no leading zeros) at out; returns the end.
// out must have room for 20 characters (the digits of 2^64 - 1).
inline char* append_decimal(char* out, unsigned long long value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}
