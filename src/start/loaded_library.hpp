// Libraries loaded when they are there (GIO, libxcb), so that start needs
// none of them to build and none to run where there is no desktop.
#pragma once

#include <dlfcn.h>

// Sets *function to the symbol name of library; false when it has none.
template <typename Function>
bool bind(void* library, const char* name, Function* function) {
    void* symbol = dlsym(library, name);
    *function = reinterpret_cast<Function>(symbol);  // NOLINT: dlsym hands out functions as void*
    return symbol != nullptr;
}
