// glibc tells the paper of the locale (LC_PAPER), in millimetres.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "paper.hpp"

namespace {

// glibc hands these numbers over in the place of the string's pointer.
int locale_number(nl_item item) {
    const char* value = nl_langinfo(item);
    unsigned int number = 0;
    std::memcpy(&number, static_cast<const void*>(&value), sizeof number);
    return static_cast<int>(number);
}

}  // namespace

bool locale_paper(paper* kind) {
    if (setlocale(LC_PAPER, "") == nullptr) {
        return false;
    }
    *kind = paper_measuring(locale_number(_NL_PAPER_WIDTH), locale_number(_NL_PAPER_HEIGHT));
    return true;
}
