/*
 * Wraps the dl functions so that a null argument fails here and never reaches them.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace orvel::platform {

void* load_library(const char* path)
{
    // dlopen would answer a null path with the main program's own handle.
    if (!path || !*path) return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool free_library(void* library)
{
    return library && dlclose(library) == 0;
}

void* library_symbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

const char* library_error()
{
    // dlerror clears the error it reports, so asking twice gives "" the second time.
    const char* e = dlerror();
    return e ? e : "";
}

}  // namespace orvel::platform
