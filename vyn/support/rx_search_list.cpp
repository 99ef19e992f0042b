/*
 * Keeps lists of search folders and uses them to find and load dynamic modules. Text added to a
 * list is split at ";" and each folder is normalised, checked for duplicates and copied into
 * memory from the allocation hooks. The module search starts from the program's path, which is the
 * system's answer unless an override is set; the override is shared by all threads under one lock.
 */
#include "vyn/support/rx_search_list.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "vyn/support/rx_path.h"
#include "vyn/support/rx_pool.h"
#include "vyn/support/rx_text.h"
#include "vyn/support/text_routines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

std::mutex  g_override_lock;
std::string g_override;
bool        g_has_override = false;

bool ends_in_sep_(const std::string& s)
{
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Stores the folder with forward slashes and a closing one, so that a file name can be appended
// directly. The scan goes on after a free slot is found, because a duplicate may still follow it;
// duplicates are matched without regard to case.
void add_one_(PathList* list, std::string entry)
{
    if (!ends_in_sep_(entry)) entry += '/';
    for (char& c : entry)
        if (c == '\\') c = '/';
    int32_t slot = -1;
    for (int32_t i = 0; i < list->count; ++i) {
        char* e = list->entries[i];
        if (!e || !*e) {
            if (slot < 0) slot = i;
        } else if (strcasecmp(e, entry.c_str()) == 0) {
            return;
        }
    }
    if (slot < 0) slot = list->count;
    if (slot >= list->capacity) {
        // Two slots at a time: an empty list grows to 2, and the third folder makes it 4. If
        // realloc fails the old array stays in place and the list is unchanged.
        int32_t grown = list->count + 2;
        auto** entries = static_cast<char**>(
            rx_alloc_hooks()->realloc(list->entries, sizeof(char*) * static_cast<size_t>(grown)));
        if (!entries) return;
        // New slots must be null, since the code below frees whatever a slot holds before filling
        // it.
        for (int32_t i = list->capacity; i < grown; ++i) entries[i] = nullptr;
        list->entries = entries;
        list->capacity = grown;
    }
    auto* copy = static_cast<char*>(rx_alloc_hooks()->alloc(entry.size() + 1));
    if (!copy) return;
    std::memcpy(copy, entry.c_str(), entry.size() + 1);
    if (list->entries[slot]) rx_alloc_hooks()->free(list->entries[slot]);
    list->entries[slot] = copy;
    if (slot >= list->count) list->count = slot + 1;
}

// A module's name, as a script writes it, may differ in letter case from its file's.
void* try_(const std::string& candidate)
{
    return orvel::platform::load_library(orvel::platform::native_path(candidate.c_str()).c_str());
}

}  // namespace

extern "C" {

/*
==================
path_list_add

Empty pieces (";;", a ";" at the end) name no folder and are passed over.
==================
*/
void path_list_add(PathList* list, const char* text)
{
    if (!list || !text) return;
    std::string all = text;
    // For "a;b" the pieces start at 0 and 2, then i becomes 4 and the loop ends. For "a;" the last
    // pass starts at the text's end, where substr still gives a valid empty piece.
    for (size_t i = 0; i <= all.size();) {
        size_t end = all.find(';', i);
        if (end == std::string::npos) end = all.size();
        std::string piece = all.substr(i, end - i);
        i = end + 1;
        if (piece.empty() || piece.size() >= RX_PATH_MAX) continue;
        add_one_(list, piece);
    }
}

// Frees the texts and the array but not the PathList itself, which is left empty and can be filled
// again.
void path_list_free(PathList* list)
{
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i]) rx_alloc_hooks()->free(list->entries[i]);
    if (list->entries) rx_alloc_hooks()->free(list->entries);
    list->entries = nullptr;
    list->count = list->capacity = 0;
}

/*
==================
module_search

Climbs from the program's folder to the root, trying the folder, its sub-folder and each list
entry (last first, entry + file); then each folder of PATH.
==================
*/
void* module_search(const char* name, const char* extension, const char* folder,
                    const PathList* list)
{
    if (!name) return nullptr;
    std::string file = std::string(name) + (extension ? extension : "");
    std::string program = module_path();
    for (char& c : program)
        if (c == '\\') c = '/';
    size_t cut = program.find_last_of('/');
    if (!program.empty() && cut != std::string::npos) {
        std::string dir = program.substr(0, cut + 1);
        // For a program "/opt/app/run" the folders tried are "/opt/app/", "/opt/" and "/". The
        // list entries do not depend on dir, yet they are tried again at each level.
        for (;;) {
            if (dir.empty() || dir.back() != '/') dir += '/';
            if (void* m = try_(dir + file)) return m;
            if (folder && *folder)
                if (void* m = try_(dir + folder + "/" + file)) return m;
            for (int32_t i = list ? list->count - 1 : -1; i >= 0; --i)
                if (const char* e = list->entries[i]; e && *e)
                    if (void* m = try_(std::string(e) + file)) return m;
            if (dir == "/") break;
            // Without its closing slash, the last separator left is the one before the folder's
            // own name. A relative path or a bare drive such as "C:" has none, and the climb ends
            // there.
            dir.pop_back();
            size_t up = dir.find_last_of('/');
            if (up == std::string::npos || dir.back() == ':') break;
            dir.resize(up + 1);
        }
    }
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find(':', i);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(i, end - i);
        i = end + 1;
        if (dir.empty()) continue;
        if (void* m = try_(dir + "/" + file)) return m;
    }
    return nullptr;
}

// The result only tells whether the module could be loaded. It has already been released, so it
// must not be used as a handle.
void* module_probe(const char* name)
{
    void* m = orvel::platform::load_library(name);
    if (m) orvel::platform::free_library(m);
    return m;
}

char* module_path(void)
{
    char* text = rx_text_buffer();
    std::snprintf(text, TEXT_BUFFER_SIZE, "%s", module_path_string().c_str());
    return text;
}

// An empty path is still an override: module_path then gives "" and module_search goes straight to
// PATH.
void module_path_override(const char* path)
{
    std::lock_guard<std::mutex> guard(g_override_lock);
    g_has_override = path != nullptr;
    g_override = path ? path : "";
}

}  // extern "C"

std::string module_path_string()
{
    std::lock_guard<std::mutex> guard(g_override_lock);
    return g_has_override ? g_override : orvel::platform::executable_path();
}
