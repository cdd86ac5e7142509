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
    .name = "rururid-print",
    .usage = "\nRURURID-PRINT [year] [month]\n\nexp.\nrururid-print 2003 4\n",
    .file_name = page_file_name,
    .open_command = open_page_command,
    .lay_out = lay_out_page,
    .waits_for_libreoffice = false,
};
