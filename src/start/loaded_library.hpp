// Libraries loaded when they are there (GIO, libxcb), so that start needs
// none of them to build and none to run where there is no desktop.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

// Sets *function to the symbol name of library; false when it has none.
template <typename Function>
bool bind(void* library, const char* name, Function* function) {
    void* symbol = dlsym(library, name);
    *function = reinterpret_cast<Function>(symbol);  // NOLINT: dlsym hands out functions as void*
    return symbol != nullptr;
}

// True when count more descriptors can be opened now, as a library's
// connections will need: each is opened and let go.
template <int count>
bool room_for_descriptors() {
    int opened[count];
    int got = 0;
    while (got < count && (opened[got] = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0) {
        ++got;
    }
    for (int i = 0; i < got; ++i) {
        (void)close(opened[i]);
    }
    return got == count;
}
