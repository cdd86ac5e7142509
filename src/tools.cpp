#include "tools.hpp"

#include "calendar_file.hpp"
#include "messages.hpp"
#include "paper.hpp"

namespace {

constexpr char page_tool_name[] = "rururid-print";

// The page on the paper the system is set for; a paper that is none, or
// one too small for rows to write in, said on the way.
int lay_out_page(char* buffer, int year, int month, month_layout layout) {
    static paper_choice chosen;
    system_paper(&chosen);
    if (chosen.problem != paper_problem::none) {
        say_paper_problem(page_tool_name, chosen);
    }
    if (const long scale = page_scale(chosen.size); scale < 1000) {
        say_paper_too_small(page_tool_name, chosen, scale);
    }
    return format_page(buffer, tool_max_bytes, year, month, layout, chosen.size);
}

}  // namespace

const tool sheet_tool = {
    .name = "rururid",
    .usage = "\nRURURID [year] [month]\n\nexp.\nrururid 2003 4\n",
    .file_name = calendar_file_name,
    .open_command = open_command,
    .lay_out = format_sheet,
    .waits_for_libreoffice = true,
};

// A PDF viewer keeps no lock to wait for: it shows the new month once the
// page is replaced.
const tool page_tool = {
    .name = page_tool_name,
    .usage = "\nRURURID-PRINT [year] [month]\n\nexp.\nrururid-print 2003 4\n",
    .file_name = page_file_name,
    .open_command = open_page_command,
    .lay_out = lay_out_page,
    .waits_for_libreoffice = false,
};
