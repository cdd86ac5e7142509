/*
 * Checks and splits key-file text line by line, handing each key to a callback as it is met, and
 * leaves the values raw. Callers pass a raw value on to the string, list or boolean reader,
 * according to what they expect of it. The string and list readers share one routine that checks
 * the UTF-8 and undoes escapes. Apart from these, a locale setting is expanded into the names by
 * which translations are looked up. Nothing is kept between calls, and the views given to the
 * callback point into the caller's text.
 */
#include "key_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "paths.hpp"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A group's name as GLib allows it: not empty, no brackets, no control
// characters.
bool is_group_name(std::string_view name) {
    // The cast matters where char is signed: a byte of a UTF-8 name would otherwise be negative,
    // count as below 0x20 and be refused.
    for (const char c : name) {
        if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return !name.empty();
}

// A key's name as GLib allows it: not empty, no blank at either end, no
// '=' or brackets but for a language at the end (Name[de_DE@euro]).
bool is_key_name(std::string_view key) {
    // Finds where the plain name ends: 4 for Name[de], the whole size for a key without brackets.
    std::size_t end = 0;
    while (end < key.size() && key[end] != '[' && key[end] != ']') {
        ++end;
    }
    // The test for 0 has to come first, as key[end - 1] would otherwise read before the start.
    if (end == 0 || key[0] == ' ' || key[end - 1] == ' ') {
        return false;
    }
    if (end < key.size() && key[end] == '[') {
        ++end;
        while (end < key.size() &&
               (std::isalnum(static_cast<unsigned char>(key[end])) != 0 ||
                static_cast<unsigned char>(key[end]) >= 0x80 || std::strchr("-_.@", key[end]) != nullptr)) {
            ++end;
        }
        if (end >= key.size() || key[end] != ']') {
            return false;
        }
        ++end;
    }
    // Anything left over refuses the key: text after the closing bracket, as in Name[de]x, or a
    // ']' that no '[' opened.
    return end == key.size();
}

bool equal_ignoring_case(std::string_view a, const char* b) {
    const std::size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned long code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xc0 and 0xc1 could only begin overlong forms, so they fall through to the refusal
        // below, as does a continuation byte with no lead before it.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            code = c & 0x1fU;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            code = c & 0x0fU;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            code = c & 0x07U;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0U) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            code = (code << 6U) | (next & 0x3fU);
        }
        // The least code that needs this length; a smaller one is an overlong form, such as e0 80
        // 80 for 0.
        const unsigned long least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The value's escapes undone into items, split at separator where it is
// not 0; false as key_file_string.
bool unescape(std::string_view value, char separator, std::vector<std::string>* items) {
    if (!is_utf8(value)) {
        return false;
    }
    items->clear();
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\') {
            if (++i >= value.size()) {
                return false;
            }
            const char* const from = "sntr\\";
            const char* const to = " \n\t\r\\";
            const char* found = std::strchr(from, value[i]);
            // strchr also finds the terminator of from, so a NUL after the backslash has to be
            // ruled out separately.
            if (found != nullptr && value[i] != '\0') {
                // The two strings run in parallel: n is at index 1 of from, and index 1 of to is
                // the line feed.
                c = to[found - from];
            } else if (separator != 0 && value[i] == separator) {
                c = separator;
            } else {
                return false;
            }
            item += c;
        } else if (separator != 0 && c == separator) {
            // Empty items in the middle are kept: a;;b gives a, an empty item and b.
            items->push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // Without a separator there is exactly one item, even for an empty value, and key_file_string
    // relies on that when it takes the front. With one, a;b and a;b; both give two items, and an
    // empty value gives none.
    if (separator == 0 || !item.empty()) {
        items->push_back(item);
    }
    return true;
}

// The language, territory, code set and modifier of a locale name such as
// ja_JP.UTF-8@x, as its variants are made of them.
void add_variants(std::string_view locale, std::vector<std::string>* names) {
    // Each search stops at the part found before it, so a '.' or '_' inside the modifier is not
    // taken for a code set or territory. For ja_JP.UTF-8@x the positions are 11, 5 and 2; a
    // missing part is npos, which the std::min calls pass over.
    const std::size_t modifier = locale.find('@');
    const std::size_t codeset = locale.substr(0, modifier).find('.');
    const std::size_t territory = locale.substr(0, std::min(modifier, codeset)).find('_');
    const std::size_t language_end = std::min({territory, codeset, modifier, locale.size()});
    const std::string_view language = locale.substr(0, language_end);
    const auto part = [&](std::size_t begin, std::size_t next) {
        return begin == std::string_view::npos ? std::string_view{}
                                               : locale.substr(begin, std::min(next, locale.size()) - begin);
    };
    const std::string_view parts[] = {
        part(codeset, modifier),                       // 1: .UTF-8
        part(territory, std::min(codeset, modifier)),  // 2: _JP
        part(modifier, locale.size()),                 // 4: @x
    };
    unsigned mask = 0;
    for (unsigned bit = 0; bit < 3; ++bit) {
        mask |= parts[bit].empty() ? 0U : 1U << bit;
    }
    // Every combination of the parts there, from all of them down to none,
    // in GLib's order.
    for (unsigned j = 0; j <= mask; ++j) {
        const unsigned i = mask - j;
        // Skips combinations that use a missing part. For de_DE@euro the mask is 6, so 5, 3 and 1
        // are skipped and 6, 4, 2 and 0 give de_DE@euro, de@euro, de_DE and de.
        if ((i & ~mask) != 0) {
            continue;
        }
        // The parts go in the order of a locale name, territory before code set, which is not the
        // order of their bits.
        std::string name(language);
        name += (i & 2U) != 0 ? parts[1] : std::string_view{};
        name += (i & 1U) != 0 ? parts[0] : std::string_view{};
        name += (i & 4U) != 0 ? parts[2] : std::string_view{};
        names->push_back(name);
    }
}

}  // namespace

bool read_key_file(std::string_view text, const key_visitor& visit, std::string* first_group) {
    first_group->clear();
    std::string_view group;
    bool in_first_group = false;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        while (!line.empty() && is_blank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line that starts with '[' but is no complete header falls through to the key checks,
        // which refuse it: no key name may start with a bracket.
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            std::size_t after = close == std::string_view::npos ? line.size() : close + 1;
            while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) {
                ++after;
            }
            if (close != std::string_view::npos && after == line.size()) {
                group = line.substr(1, close - 1);
                if (!is_group_name(group)) {
                    return false;
                }
                // Empty can stand for "none yet" because is_group_name refuses an empty name.
                if (first_group->empty()) {
                    first_group->assign(group);
                }
                // A group given again is the same group, the first one too.
                in_first_group = group == *first_group;
                continue;
            }
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0 || group.empty()) {
            return false;
        }
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && is_blank(key.back())) {
            key.remove_suffix(1);
        }
        // Only the blanks in front go; those at the end stay part of the value, so an Encoding
        // with a space after UTF-8 is refused below.
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && is_blank(value.front())) {
            value.remove_prefix(1);
        }
        if (!is_key_name(key) ||
            (in_first_group && key == "Encoding" && !equal_ignoring_case(value, "UTF-8"))) {
            return false;
        }
        // Keys are visited before the rest of the text is checked, so a caller that gets false
        // must discard what its visitor gathered.
        visit(group, key, value);
    }
    return true;
}

// On failure *text is left as it was.
bool key_file_string(std::string_view value, std::string* text) {
    std::vector<std::string> items;
    if (!unescape(value, 0, &items)) {
        return false;
    }
    *text = items.front();
    return true;
}

// On failure items may hold the items split before the bad escape, so it is of use only after
// true.
bool key_file_list(std::string_view value, std::vector<std::string>* items) {
    return unescape(value, ';', items);
}

bool key_file_true(std::string_view value) {
    while (!value.empty() && is_blank(value.back())) {
        value.remove_suffix(1);
    }
    return value == "true" || value == "1";
}

std::vector<std::string> language_names() {
    const char* value = nullptr;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            break;
        }
        // Keeps a last variable that is set but empty from being used, so that the fallback to C
        // below applies.
        value = nullptr;
    }
    std::vector<std::string> names;
    for (const std::string& language : split_list(value != nullptr ? value : "C")) {
        if (!language.empty()) {
            add_variants(language, &names);
        }
    }
    names.emplace_back("C");
    return names;
}
