// Systems without Linux's /proc: what LibreOffice has open cannot be told.
#include "spreadsheet_lock.hpp"

seen libreoffice_of_this_user_holds_file(const struct stat& /*file*/) {
    return seen::unseen;
}
