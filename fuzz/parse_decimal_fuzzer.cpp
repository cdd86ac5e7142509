// The argument conversion against a plain model of it: white space, one
// sign, digits, and the value kept modulo 2^32 in 64-bit arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run.hpp"

namespace {

std::int32_t model(const char* text) {
    const char* p = text;
    while (*p != '\0' && std::strchr(" \t\n\v\f\r", *p) != nullptr) {
        ++p;
    }
    std::int64_t sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    std::int64_t value = 0;  // 0..2^32-1
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = (value * 10 + (*p - '0')) % 4294967296LL;
    }
    std::int64_t wrapped = (sign * value) % 4294967296LL;  // -(2^32-1)..2^32-1
    if (wrapped < -2147483648LL) {
        wrapped += 4294967296LL;
    }
    if (wrapped > 2147483647LL) {
        wrapped -= 4294967296LL;
    }
    return static_cast<std::int32_t>(wrapped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An argument is a C string: it ends at the first NUL.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    if (parse_decimal(text.data()) != model(text.data())) {
        std::abort();
    }
    return 0;
}
