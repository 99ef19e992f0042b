// Lists of search folders, the program's own path, and the search for dynamic modules.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// A growable array of owned folder texts, each ending in "/" or "\"; a null slot is a removed
// entry, taken again by the next addition. Memory comes from the allocation hooks.
struct PathList {
    char**  entries;
    int32_t count;      // slots in use, empty ones included
    int32_t capacity;
};

void  path_list_add(PathList* list, const char* text);   // ";"-separated folders
void  path_list_free(PathList* list);

void* module_search(const char* name, const char* extension, const char* folder,
                    const PathList* list);               // loaded module, or null
void* module_probe(const char* name);                    // loads and frees at once
char* module_path(void);                                 // in the text buffer
void  module_path_override(const char* path);            // null: the system's answer again

}  // extern "C"

// The path module_path gives, leaving the shared text buffer alone.
std::string module_path_string();
