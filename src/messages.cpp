/*
 * Puts each message together in one static buffer by chained << and writes it in a single call, to
 * standard output or, for the two paper warnings, to standard error. new_message() empties that
 * buffer, so one message must be written before the next is begun. The names from paper settings
 * pass through shown(), which escapes them; the other texts go in as they are given.
 */
#include "messages.hpp"

#include <cstring>

#include "decimal.hpp"
#include "shown_text.hpp"
#include "spreadsheet_lock.hpp"
#include "standard_streams.hpp"

namespace {

// The longest of a lock's names and the lock file's, or of a paper's name
// and the setting's, each shown with every byte perhaps escaped.
constexpr std::size_t lock_message_max = 2 * lock_owner_max + shown_lock_max;
constexpr std::size_t paper_message_max =
    shown_bytes_per_byte * (sizeof paper_choice::name + sizeof paper_choice::source);

// A message as it is put together.
struct message {
    // The larger bound, with 512 bytes more for the fixed words and the file and tool names. Text
    // beyond that is cut, not refused.
    char text[(lock_message_max > paper_message_max ? lock_message_max : paper_message_max) + 512];
    std::size_t length;
};

// In the process's own memory, which no stack probe has to walk for its
// size; a run says one message at a time.
message current;

// Appends what still fits and drops the rest: with 10 bytes left, a part of 15 gives its first 10
// and later parts add nothing. length never passes the buffer's size, so room cannot wrap below
// zero. No NUL is kept; the writers go by length.
message& operator<<(message& said, const char* part) {
    const std::size_t length = std::strlen(part);
    const std::size_t room = sizeof said.text - said.length;
    const std::size_t taken = length < room ? length : room;
    std::memcpy(said.text + said.length, part, taken);
    said.length += taken;
    return said;
}

// The message to put together, empty.
message& new_message() {
    current.length = 0;
    return current;
}

// A negative number is written as 0. The 20 digits of the largest 64-bit value and the NUL fit in
// digits.
message& operator<<(message& said, long number) {
    char digits[24];
    *append_decimal(digits, static_cast<unsigned long long>(number < 0 ? 0 : number)) = '\0';
    return said << digits;
}

// Text from a setting or a file, escaped as shown_text shows it.
message& shown(message& said, const char* text) {
    // Overwritten by each call, which is harmless as << copies it into the message before shown
    // returns.
    static char escaped[shown_bytes_per_byte * sizeof paper_choice::source + 1];
    const std::size_t length = std::strlen(text);
    // Cut to the size that escaped is made for, so that even a text with every byte escaped fits
    // with its NUL.
    const std::size_t kept = length < sizeof paper_choice::source ? length : sizeof paper_choice::source;
    (void)shown_text(text, kept, escaped);
    return said << escaped;
}

// Each text reaches the output before the run ends; should the console
// refuse it, the status still says what happened.
void say(const message& said) {
    write_standard_output(said.text, said.length);
}

void say_on_standard_error(const message& said) {
    write_standard_error(said.text, said.length);
}

}  // namespace

void say_usage(const char* usage) {
    message& said = new_message();
    say(said << usage);
}

void say_store_status(store_status status, const char* file, const char* tool) {
    message& said = new_message();
    // There is no default: a status added without a case here would write an empty message.
    switch (status) {
        case store_status::stored:
            return;
        case store_status::open_error:
        case store_status::name_changed:
            said << "File open error\n";
            break;
        case store_status::write_error:
            said << "File write error\n";
            break;
        case store_status::in_use:
            said << "File open error\n"
                 << file << " is open in another program: close it there, then run " << tool << " again\n";
            break;
        case store_status::read_only:
            said << "File open error\n"
                 << file << " is read-only: clear Read-only in its Properties, then run " << tool
                 << " again\n";
            break;
    }
    say(said);
}

void say_held_by_libreoffice(const char* file, const char* tool, const lock_shown& shown) {
    message& said = new_message();
    // user is looked at first, so a lock known to be another user's never brings the advice to
    // delete it.
    if (shown.user[0] != '\0') {
        said << file << " is open in LibreOffice: close it there, then run " << tool
             << " again (the lock file " << shown.lock << " beside it is not yours but " << shown.user
             << "'s)\n";
    } else if (shown.owner[0] == '\0') {
        said << file << " is open in LibreOffice: close it there, then run " << tool
             << " again (if LibreOffice is not running, delete the lock file " << shown.lock
             << " beside it)\n";
    } else {
        said << file << " is open in LibreOffice of " << shown.owner << ": close it there, then run " << tool
             << " again (if LibreOffice is not running there, delete the lock file " << shown.lock
             << " beside it)\n";
    }
    say(said);
}

void say_no_interpreter(const char* command, int error) {
    message& said = new_message();
    say(said << "cannot run \"" << command << "\": no command interpreter could be started ("
             << std::strerror(error) << ")\n");
}

void say_paper_problem(const char* tool, const paper_choice& chosen) {
    message& said = new_message();
    if (chosen.problem == paper_problem::without_size) {
        // shown takes the message as its first argument, so the words inside the call come before
        // the name and those chained after it follow.
        shown(said << tool << ": the paper \"", chosen.name) << "\" of ";
        shown(said, chosen.source) << ", line " << static_cast<long>(chosen.line)
                                   << ", has no size a page can have";
    } else {
        shown(said << tool << ": unknown paper \"", chosen.name) << "\"";
        // Without a source the brackets are left out too.
        if (chosen.source[0] != '\0') {
            shown(said << " (from ", chosen.source) << ")";
        }
    }
    say_on_standard_error(said << ": the page is laid out on A4\n");
}

void say_paper_too_small(const char* tool, const paper_choice& chosen, long scale) {
    message& said = new_message();
    shown(said << tool << ": the paper ", chosen.name)
        << " (" << whole_millimetres(chosen.size.width) << " x " << whole_millimetres(chosen.size.height)
        << " mm) is too small for rows of 5 mm to write in: the page is drawn on it at " << scale / 10;
    // scale is in thousandths: 655 is shown as 65 %, its last digit dropped, but 47 as 4.7 %,
    // where the tenth matters.
    if (scale < 100) {
        said << "." << scale % 10;
    }
    say_on_standard_error(said << " %\n");
}
