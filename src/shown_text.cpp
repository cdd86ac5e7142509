/*
 * Makes text fit to show by decoding it one UTF-8 character at a time. A well-formed character
 * that is no control is copied, and the bytes of anything else are written as escapes. Nothing is
 * dropped, so the output is never shorter than the input.
 */
#include "shown_text.hpp"

namespace {

// The length of the well-formed UTF-8 character at text (of left bytes),
// or 0 when the bytes there are none; *code set to its code point.
std::size_t utf8_character(const unsigned char* text, std::size_t left, unsigned long* code) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned long value = 0;
    unsigned long lowest = 0;  // below it, the form is overlong
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, and leads from 0xF5 only code points beyond
    // Unicode.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1FU;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0FU;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07U;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A character cut off by the end of the text; the bytes past it must not be read.
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0U) != 0x80U) {
            return 0;
        }
        // Six bits from each following byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (text[i] & 0x3FU);
    }
    // No overlong forms, no surrogates, nothing beyond Unicode.
    if (value < lowest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return 0;
    }
    *code = value;
    return length;
}

char* escaped(unsigned char byte, char* shown) {
    static const char hex[] = "0123456789abcdef";
    *shown++ = '\\';
    *shown++ = 'x';
    *shown++ = hex[byte >> 4];
    *shown++ = hex[byte & 0xFU];
    return shown;
}

}  // namespace

char* shown_text(const char* text, std::size_t length, char* shown) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t at = 0; at < length;) {
        unsigned long code = 0;
        const std::size_t character = utf8_character(bytes + at, length - at, &code);
        // For a malformed byte code stays 0 and this is true as well, so the length must be tested
        // first: the control branch would move at by nothing and loop forever.
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        if (character == 0) {
            // Only one byte is given up, so a good character right after a stray lead byte is
            // still shown as itself.
            shown = escaped(bytes[at++], shown);
        } else if (control) {
            for (std::size_t i = 0; i < character; ++i) {
                shown = escaped(bytes[at++], shown);
            }
        } else {
            for (std::size_t i = 0; i < character; ++i) {
                *shown++ = static_cast<char>(bytes[at++]);
            }
        }
    }
    *shown = '\0';
    return shown;
}
