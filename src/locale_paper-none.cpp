// A C library that does not tell the locale's paper.
#include "paper.hpp"

bool locale_paper(paper* /*kind*/) {
    return false;
}
