/*
 * Turns a desktop entry's command text into separate arguments in passes over plain strings:
 * unescape_entry_string undoes the file's escapes, expand_exec replaces the field codes, and
 * split_shell_words cuts the result into words. Expansion has to come before splitting, because
 * the values it inserts are wrapped by shell_quote and the splitter is what takes those quotes off
 * again. The functions share no state, and only the splitter reports failure.
 */
#include "exec_line.hpp"

#include <cstring>

#include "paths.hpp"

std::string unescape_entry_string(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[i + 1];
        const char* const from = "sntr\\";
        const char* const to = " \n\t\r\\";
        const char* found = std::strchr(from, next);
        // strchr also finds the terminating null of its string, so a null byte in the value is
        // ruled out here; otherwise it would pass for an escape.
        if (found != nullptr && next != '\0') {
            text += to[found - from];
            ++i;
        } else {
            // Only the backslash is added and i stays put, so the next round copies the character
            // after it: \q remains \q.
            text += '\\';
        }
    }
    return text;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting opened again: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

bool split_shell_words(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    // Kept apart from word.empty() because '' is a word too, an empty one that must still be
    // pushed.
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) {
                words->push_back(word);
                word.clear();
                in_word = false;
            }
        } else if (c == '#' && !in_word) {
            // A comment, to the end of the line.
            while (i + 1 < line.size() && line[i + 1] != '\n') {
                // Stops just before the new line, which the main loop then takes as a blank, so
                // words on the next line still count.
                ++i;
            }
        } else if (c == '\\') {
            in_word = true;
            if (i + 1 < line.size()) {
                // A backslash before a new line joins the two lines: both characters vanish, and
                // ab, backslash, new line, cd reads as abcd.
                if (line[i + 1] != '\n') {
                    word += line[i + 1];
                }
                ++i;
            }
        } else if (c == '\'') {
            in_word = true;
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) {
                return false;
            }
            word.append(line, i + 1, end - i - 1);
            // Leaves i on the closing quote without ending the word, so a'b c'd gives the single
            // word "ab cd".
            i = end;
        } else if (c == '"') {
            in_word = true;
            ++i;
            for (; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::strchr("$`\"\\\n", line[i + 1]) != nullptr) {
                    if (line[i + 1] != '\n') {
                        word += line[i + 1];
                    }
                    ++i;
                } else {
                    word += line[i];
                }
            }
            // The loop ran off the end without a closing quote; words may already hold the earlier
            // words when false is returned.
            if (i >= line.size()) {
                return false;
            }
        } else {
            in_word = true;
            word += c;
        }
    }
    if (in_word) {
        words->push_back(word);
    }
    return !words->empty();
}

std::string expand_exec(const std::string& exec, const entry_fields& fields, const std::string& file) {
    std::string line;
    // Shared by the file, folder and name codes: whichever comes first uses up the file, and later
    // ones expand to nothing.
    bool file_taken = false;
    const std::string folder = folder_of(file);
    const std::string base = base_of(file);
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 >= exec.size()) {
            line += exec[i];
            continue;
        }
        const char code = exec[++i];
        const std::string* value = nullptr;
        switch (code) {
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                value = &file;
                break;
            case 'd':
            case 'D':
                value = &folder;
                break;
            case 'n':
            case 'N':
                value = &base;
                break;
            case 'i':
                if (!fields.icon.empty()) {
                    line += "--icon ";
                    line += shell_quote(fields.icon);
                }
                break;
            case 'c':
                if (!fields.name.empty()) {
                    line += shell_quote(fields.name);
                }
                break;
            case 'k':
                if (!fields.location.empty()) {
                    line += shell_quote(fields.location);
                }
                break;
            case '%':
                line += '%';
                break;
            default:
                break;
        }
        if (value != nullptr && !file_taken) {
            line += shell_quote(*value);
            file_taken = true;
        }
    }
    // With /a/b, "view %f %u" has its file from %f and gets nothing here, while "view %c" still
    // ends in '/a/b'.
    if (!file_taken) {
        line += ' ';
        line += shell_quote(file);
    }
    return line;
}
