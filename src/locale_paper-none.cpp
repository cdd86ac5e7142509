// A C library that does not tell the locale's paper.
#include "paper.hpp"

const named_paper* locale_paper() {
    return nullptr;
}
