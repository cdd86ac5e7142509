// Numbers as plain decimal text, for the fixed buffers of the tool's path.
#pragma once

// The digits of value (no sign, no leading zeros) at out; returns the end.
// out must have room for 20 characters (the digits of 2^64 - 1).
inline char* append_decimal(char* out, unsigned long long value) {
    char* end = out;
    for (unsigned long long rest = value; rest >= 10; rest /= 10) {
        ++end;
    }
    // Written from the last digit back, straight into out.
    for (char* at = end;; --at) {
        *at = static_cast<char>('0' + value % 10);
        value /= 10;
        if (at == out) {
            break;
        }
    }
    return end + 1;
}
