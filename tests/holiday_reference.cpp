/*
 * Parses the fixture list into a map once, on first use, and builds the day keys and UTF-8 names
 * that tests compare with it.
 */
#include "holiday_reference.hpp"

#include <cstdio>
#include <fstream>

const std::map<std::string, std::string>& reference_holidays() {
    static const std::map<std::string, std::string> days = [] {
        const std::map<std::string, std::string> shortened = {
            {"皇太子明仁親王の結婚の儀", "結婚の儀"},
            {"皇太子徳仁親王の結婚の儀", "結婚の儀"},
            {"昭和天皇の大喪の礼", "大喪の礼"},
        };
        std::map<std::string, std::string> list;
        std::ifstream in(FIXTURE_DIR "/japanese-holidays.txt");
        for (std::string line; std::getline(in, line);) {
            // Ten bytes of date, a separator and at least one byte of name make 12, so blank lines
            // are skipped too.
            if (line.size() < 12 || line[0] == '#') {
                continue;
            }
            const std::string name = line.substr(11);
            const auto found = shortened.find(name);
            list[line.substr(0, 10)] = found != shortened.end() ? found->second : name;
        }
        return list;
    }();
    return days;
}

// Zero-padded to match the list's first ten bytes: 2003, 4, 5 gives 2003-04-05.
std::string day_key(int year, int month, int day) {
    char key[16];
    (void)std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
    return key;
}

std::string utf8(const char32_t* text) {
    std::string out;
    // A null pointer, as for a day without a holiday, gives an empty string.
    for (; text != nullptr && *text != 0; ++text) {
        const auto c = static_cast<unsigned long>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+65E5 splits into 6, 0x17 and 0x25, giving the bytes E6 97 A5.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
