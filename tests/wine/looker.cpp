// Stands in for whatever looks a file up by its name while runs replace it
// (a file manager, cmd's start of another run): looks at the file it is
// given again and again until a second file, the stop, is there, then says
// "looks N misses M": how often it looked, and how often the name led to
// no file. Says "looking" once it has looked the first time.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    unsigned long long looks = 0;
    unsigned long long misses = 0;
    do {
        if (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) {
            ++misses;
        }
        if (++looks == 1) {
            std::puts("looking");
            std::fflush(stdout);
        }
    } while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES);
    std::printf("looks %llu misses %llu\n", looks, misses);
    return 0;
}
