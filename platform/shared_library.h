// Shared objects loaded at run time: dynamic script modules.
#pragma once

namespace orvel::platform {

// Loads the shared object at path (all symbols bound at once); nullptr when it cannot be loaded.
void*       load_library(const char* path);
bool        free_library(void* library);
void*       library_symbol(void* library, const char* name);
const char* library_error();   // the text of the last failure, or ""

}  // namespace orvel::platform
