// Windows: the paper of the user's locale.
#include <windows.h>

#include "paper.hpp"

paper system_paper() {
    // 1 is Letter, 9 A4; Legal and the rest are laid out on A4.
    DWORD size = 0;
    const int got = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                                   reinterpret_cast<LPWSTR>(&size), sizeof size / sizeof(WCHAR));
    return got != 0 && size == 1 ? paper::letter : paper::a4;
}
