/*
 * Takes the Exec value of a desktop entry to the words of a command. The string's escapes are
 * undone first, then the field codes are filled in with quoted values, and only then is the line
 * split by shell rules, so that a file name with blanks or quotes comes out as one word. Nothing
 * here runs a shell, and no state is kept between calls.
 */
#include "exec_line.hpp"

#include <string_view>

#include "paths.hpp"

namespace {

// A desktop entry's string escapes, and what each stands for.
constexpr std::string_view escapes = "sntr\\";
// Paired with escapes by position: t and the tab are both third. A change to one string needs the
// same change in the other.
constexpr std::string_view escaped = " \n\t\r\\";

}  // namespace

std::string unescape_entry_string(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An unknown escape or a backslash at the end is kept as it stands. Two backslashes and an
        // s give \s, not a space, since the second backslash is consumed with the first.
        const std::size_t escape =
            value[i] == '\\' && i + 1 < value.size() ? escapes.find(value[i + 1]) : std::string_view::npos;
        if (escape == std::string_view::npos) {
            text += value[i];
        } else {
            text += escaped[escape];
            ++i;
        }
    }
    return text;
}

// A single quote cannot be escaped inside single quotes, so the quotes are closed, an escaped one
// added and opened again: it's becomes 'it'\''s'. Empty text gives '', which still splits into a
// word.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? "'\\''" : std::string_view(&c, 1);
    }
    return quoted + "'";
}

bool split_shell_words(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    // Kept apart from word being empty, so that '' yields an empty word while a run of blanks
    // yields none.
    bool in_word = false;
    char quote = '\0';  // the quote the text is in, '\0' outside quotes
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Within double quotes a backslash escapes only the characters listed, and before others
        // it stays in the word; within single quotes it is always plain text.
        const bool escape =
            c == '\\' && quote != '\'' &&
            (quote == '\0' || (i + 1 < line.size() &&
                               std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos));
        if (escape) {
            // A backslash before a new line joins the lines.
            ++i;
            if (i < line.size() && line[i] != '\n') {
                word += line[i];
            }
            in_word = true;
        } else if (quote != '\0' && c == quote) {
            // Closing a quote does not end the word: a'b c'd is the one word ab cd.
            quote = '\0';
        } else if (quote != '\0') {
            word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) {
                words->push_back(word);
            }
            word.clear();
            // A # starts a comment only where a word could start, so a#b stays whole.
            in_word = false;
        } else if (c == '#' && !in_word) {
            // A comment, to the end of the line.
            while (i + 1 < line.size() && line[i + 1] != '\n') {
                ++i;
            }
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word && quote == '\0') {
        words->push_back(word);
    }
    // An unclosed quote fails the split, though words may already hold those before it.
    return quote == '\0' && !words->empty();
}

std::string expand_exec(const std::string& exec, const entry_fields& fields, const std::string& file) {
    std::string line;
    bool file_taken = false;
    const std::string folder = folder_of(file);
    const std::string base = base_of(file);
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 >= exec.size()) {
            line += exec[i];
            continue;
        }
        // The code is consumed with its %, so %%f gives a plain %f and no file.
        const char code = exec[++i];
        const auto is = [code](std::string_view codes) { return codes.find(code) != std::string_view::npos; };
        const std::string* value = is("fFuU") ? &file : is("dD") ? &folder : is("nN") ? &base : nullptr;
        // The first file code alone takes the file; later ones, like unknown codes and those with
        // an empty field, vanish from the line.
        if (value != nullptr && !file_taken) {
            line += shell_quote(*value);
            file_taken = true;
        } else if (code == 'i' && !fields.icon.empty()) {
            // Two words after the split, the option and the icon.
            line += "--icon " + shell_quote(fields.icon);
        } else if (code == 'c' && !fields.name.empty()) {
            line += shell_quote(fields.name);
        } else if (code == 'k' && !fields.location.empty()) {
            line += shell_quote(fields.location);
        } else if (code == '%') {
            line += '%';
        }
    }
    // An Exec without a file code gets the file as its last word: app becomes app '/tmp/a b'.
    return file_taken ? line : line + " " + shell_quote(file);
}
