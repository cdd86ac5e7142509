// Windows: the paper of the user's locale, by its paper code.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "paper.hpp"

void system_paper(paper_choice* chosen) {
    *chosen = {};
    DWORD code = 0;
    const int got = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                                   reinterpret_cast<LPWSTR>(&code), sizeof code / sizeof(WCHAR));
    const named_paper* paper = got != 0 ? paper_of_windows_code(static_cast<int>(code)) : nullptr;
    const bool known = paper != nullptr || got == 0;
    if (paper == nullptr) {
        paper = &named_papers[0];
    }
    chosen->size = paper->size;
    if (known) {
        std::strcpy(chosen->name, paper->name);
    } else {
        chosen->problem = paper_problem::unknown;
        // A code that no paper of the table has: said by its number.
        (void)std::snprintf(chosen->name, sizeof chosen->name, "%lu", static_cast<unsigned long>(code));
        std::strcpy(chosen->source, "the locale's paper code");
    }
}
