// Preloaded into the tool: system() fails as glibc 2.41's does when no
// process can be made for the shell (clone3 failing with EAGAIN).
#include <cerrno>

extern "C" int system(const char* /*command*/) {
    errno = EAGAIN;
    return -1;
}
