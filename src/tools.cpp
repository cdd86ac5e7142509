#include "tools.hpp"

#include "calendar_file.hpp"
#include "paper.hpp"

namespace {

// The page on the paper the system is set for.
int lay_out_page(char* buffer, int year, int month, month_layout layout) {
    return format_page(buffer, year, month, layout, system_paper());
}

}  // namespace

const tool sheet_tool = {
    "\nRURURID [year] [month]\n\nexp.\nrururid 2003 4\n",
    calendar_file_name,
    open_command,
    format_sheet,
    true,
};

// A PDF viewer keeps no lock to wait for: it shows the new month once the
// page is replaced.
const tool page_tool = {
    "\nRURURID-PRINT [year] [month]\n\nexp.\nrururid-print 2003 4\n",
    page_file_name,
    open_page_command,
    lay_out_page,
    false,
};
