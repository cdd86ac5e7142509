// POSIX: the paper as libpaper finds it for the print tools, read with the
// C library alone. Files are read as they are, whatever their length, by
// the rules of every file read by name: a FIFO or a device by such a name
// is no paper setting.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "paper.hpp"
#include "small_file.hpp"

namespace {

// A regular file read a line at a time through a buffer of its own; a
// line longer than the buffer comes as its first bytes, the rest skipped.
struct line_reader {
    int fd;
    char bytes[4096];
    std::size_t start;
    std::size_t end;
    bool at_end;
    bool skipping;  // the rest of a line too long for the buffer
};

// Opens path for reading; false where it is no regular file to read.
bool open_lines(line_reader* reader, const char* path) {
    reader->start = reader->end = 0;
    reader->at_end = reader->skipping = false;
    reader->fd = open_regular_file(AT_FDCWD, path);
    return reader->fd >= 0;
}

void close_lines(line_reader* reader) {
    (void)close(reader->fd);
}

// Reads more into the buffer after what is kept from start; false at the
// file's end or on an error.
bool fill(line_reader* reader) {
    if (reader->at_end) {
        return false;
    }
    std::memmove(reader->bytes, reader->bytes + reader->start, reader->end - reader->start);
    reader->end -= reader->start;
    reader->start = 0;
    const ssize_t got = read(reader->fd, reader->bytes + reader->end, sizeof reader->bytes - reader->end);
    if (got <= 0) {
        reader->at_end = true;
        return false;
    }
    reader->end += static_cast<std::size_t>(got);
    return true;
}

// The next line, without its line feed, valid until the next call; false
// after the last.
bool next_line(line_reader* reader, const char** line, std::size_t* length) {
    for (;;) {
        const char* begin = reader->bytes + reader->start;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', reader->end - reader->start));
        if (reader->skipping) {
            reader->start =
                feed != nullptr ? reader->start + static_cast<std::size_t>(feed - begin) + 1 : reader->end;
            reader->skipping = feed == nullptr;
            if (reader->skipping && !fill(reader)) {
                return false;
            }
            continue;
        }
        if (feed != nullptr) {
            *line = begin;
            *length = static_cast<std::size_t>(feed - begin);
            reader->start += *length + 1;
            return true;
        }
        if (reader->start == 0 && reader->end == sizeof reader->bytes) {
            *line = begin;
            *length = reader->end;
            reader->start = reader->end;
            reader->skipping = true;
            return true;
        }
        if (!fill(reader)) {
            if (reader->start == reader->end) {
                return false;
            }
            *line = reader->bytes + reader->start;
            *length = reader->end - reader->start;
            reader->start = reader->end;
            return true;
        }
    }
}

void set_source(paper_choice* chosen, const char* source) {
    const std::size_t length = std::strlen(source);
    const std::size_t kept = length < sizeof chosen->source ? length : sizeof chosen->source - 1;
    std::memcpy(chosen->source, source, kept);
    chosen->source[kept] = '\0';
}

// The paper name that the papersize file at path gives, into chosen;
// false for none. A UTF-8 byte-order mark that an editor put before it is
// no part of it.
bool setting_in_file(const char* path, paper_choice* chosen) {
    line_reader reader;
    if (!open_lines(&reader, path)) {
        return false;
    }
    static setting_scan scan;
    start_setting_scan(&scan);
    bool whole = false;
    for (bool first = true; !whole && fill(&reader); first = false) {
        std::size_t skipped = 0;
        if (first && reader.end >= 3 && std::memcmp(reader.bytes, "\xEF\xBB\xBF", 3) == 0) {
            skipped = 3;
        }
        whole = scan_setting(&scan, reader.bytes + skipped, reader.end - skipped);
        reader.start = reader.end;
    }
    close_lines(&reader);
    if (end_setting_scan(&scan) == 0) {
        return false;
    }
    std::memcpy(chosen->name, scan.name, scan.length + 1);
    return true;
}

// The paper by chosen's name in the paperspecs file at path, its size and
// its name as the file has it into chosen; false where the file has none
// of that name. A line of that name without a size is a problem of chosen.
bool paper_in_specs(const char* path, paper_choice* chosen) {
    line_reader reader;
    if (!open_lines(&reader, path)) {
        return false;
    }
    const char* line = nullptr;
    std::size_t length = 0;
    specs_line found = specs_line::none;
    static specified_paper paper;
    for (unsigned long number = 1; found == specs_line::none && next_line(&reader, &line, &length);
         ++number) {
        found = paper_in_specs_line(line, length, &paper);
        if (found != specs_line::none &&
            !is_paper_name(chosen->name, std::strlen(chosen->name), paper.name)) {
            found = specs_line::none;
        }
        chosen->line = number;
    }
    close_lines(&reader);
    if (found == specs_line::none) {
        return false;
    }
    std::memcpy(chosen->name, paper.name, sizeof paper.name);
    if (found == specs_line::paper) {
        chosen->size = paper.size;
        chosen->problem = paper_problem::none;
    } else {
        chosen->problem = paper_problem::without_size;
        set_source(chosen, path);
    }
    return true;
}

// The path of file in the user's configuration folder, as libpaper 2
// finds it: XDG_CONFIG_HOME's, or ~/.config's; false for none.
bool user_file(const char* file, char* path, std::size_t size) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const char* folder = config != nullptr && config[0] == '/' ? config : home;
    const char* between = folder == config ? "/" : "/.config/";
    if (folder == nullptr || folder[0] != '/' ||
        std::strlen(folder) + std::strlen(between) + std::strlen(file) >= size) {
        return false;
    }
    std::strcpy(path, folder);
    std::strcat(path, between);
    std::strcat(path, file);
    return true;
}

}  // namespace

void system_paper(paper_choice* chosen) {
    *chosen = {};
    const named_paper& a4 = named_papers[0];
    chosen->size = a4.size;
    char path[sizeof chosen->source];
    // PAPERSIZE names the paper whole, as libpaper takes it.
    const char* named = std::getenv("PAPERSIZE");
    bool have_name = named != nullptr && name_of_value(named, chosen->name) > 0;
    if (have_name) {
        set_source(chosen, "PAPERSIZE");
    }
    if (!have_name && user_file("papersize", path, sizeof path) && setting_in_file(path, chosen)) {
        set_source(chosen, path);
        have_name = true;
    }
    // libpaper 1 reads the file PAPERCONF names in place of the system's.
    const char* system_file = std::getenv("PAPERCONF");
    if (system_file == nullptr || system_file[0] == '\0') {
        system_file = "/etc/papersize";
    }
    if (!have_name && setting_in_file(system_file, chosen)) {
        set_source(chosen, system_file);
        have_name = true;
    }
    if (!have_name) {
        const named_paper* locale = locale_paper();
        const named_paper& paper = locale != nullptr ? *locale : a4;
        std::strcpy(chosen->name, paper.name);
        chosen->size = paper.size;
        return;
    }
    // The name among the user's papers, the system's, then the table.
    if ((user_file("paperspecs", path, sizeof path) && paper_in_specs(path, chosen)) ||
        paper_in_specs("/etc/paperspecs", chosen)) {
        return;
    }
    if (const named_paper* paper = paper_of_name(chosen->name, std::strlen(chosen->name))) {
        std::strcpy(chosen->name, paper->name);
        chosen->size = paper->size;
        return;
    }
    chosen->problem = paper_problem::unknown;
}
