#include "tools.hpp"

#include "calendar_file.hpp"

const tool sheet_tool = {
    "\nRURURID [year] [month]\n\nexp.\nrururid 2003 4\n",
    calendar_file_name,
    open_command,
    sheet_max_bytes,
    format_sheet,
    true,
};
