// Fuzzed lines of libpaper's files and fuzzed papers: a setting lies within
// its line without the blanks around it, a paperspecs line gives a named
// paper of a size a page can have or none, and the page of any such paper
// and month fits its buffer and ends as a PDF ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calendar.hpp"
#include "page.hpp"
#include "paper.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* line = reinterpret_cast<const char*>(data);
    static setting_scan scan;
    start_setting_scan(&scan);
    // In two pieces, as two reads of the file would bring them.
    if (!scan_setting(&scan, line, size / 2)) {
        (void)scan_setting(&scan, line + size / 2, size - size / 2);
    }
    const std::size_t length = end_setting_scan(&scan);
    require(length <= paper_name_max && scan.name[length] == '\0');
    require(length == 0 || (!blank(scan.name[0]) && !blank(scan.name[length - 1])));
    (void)paper_of_name(scan.name, length);

    static specified_paper paper;
    const specs_line found = paper_in_specs_line(line, size, &paper);
    if (found != specs_line::none) {
        const std::size_t named = std::strlen(paper.name);
        require(named > 0 && named <= paper_name_max);
    }
    if (found == specs_line::paper) {
        require(paper.size.width > 0 && paper.size.height > 0);
        require(paper.size.width <= 14400000 && paper.size.height <= 14400000);
    }

    // A page of any size from 1/1000 pt to 200 inches, of any month.
    if (size >= 8) {
        const long width = 1 + static_cast<long>((data[0] << 16 | data[1] << 8 | data[2]) % 14400000);
        const long height = 1 + static_cast<long>((data[3] << 16 | data[4] << 8 | data[5]) % 14400000);
        const int year = ((data[6] << 8) | data[7]) % 10000;
        const int month = data[size - 1] % 12 + 1;
        static char page[page_max_bytes];
        const int bytes = format_page(page, page_max_bytes, year, month, compute_month_layout(year, month),
                                      {width, height});
        require(bytes > 0 && bytes <= page_max_bytes);
        require(std::memcmp(page + bytes - 6, "%%EOF\n", 6) == 0);
    }
    return 0;
}
