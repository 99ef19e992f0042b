/*
 * Splits paths into parts, maps letter case by character code and hands out memory through the
 * installed allocation hooks. The two allocators and rx_strdup share one helper that raises
 * RX_ERR_MEMORY and then returns null, so callers still have to test the result.
 */
#include "vyn/support/rx_text.h"

#include "platform/memory_probe.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstdint>
#include <cstring>

extern "C" {

const char rx_path_separators[] = "\\/:";

/*
==================
rx_path_split
==================
*/
void rx_path_split(const char* path, char* folder, char* name, char* extension)
{
    // The work is done on a copy cut to 259 characters: the results then fit buffers of
    // RX_PATH_MAX bytes and may overwrite path itself.
    char copy[RX_PATH_MAX];
    size_t n = path ? std::strlen(path) : 0;
    if (n > RX_PATH_MAX - 1) n = RX_PATH_MAX - 1;
    if (n) std::memcpy(copy, path, n);
    copy[n] = 0;

    // The last dot counts only if no separator follows it: "a.b\c" has no extension, while
    // "C:\dir\file.txt" gives "C:\dir\", "file" and ".txt".
    char* last = nullptr;
    for (char* p = copy; *p; ++p)
        if (*p == '.' || std::strchr(rx_path_separators, *p)) last = p;

    const char* ext = "";
    char ext_copy[RX_PATH_MAX];
    if (last && *last == '.' && last[1] != '/' && last[1] != '\\' && last[1] != '.') {
        std::strcpy(ext_copy, last);
        ext = ext_copy;
        *last = 0;
    }

    char* sep = nullptr;
    for (char* p = copy; *p; ++p)
        if (std::strchr(rx_path_separators, *p)) sep = p;

    if (extension) std::strcpy(extension, ext);
    if (sep) {
        if (name) std::strcpy(name, sep + 1);
        if (folder) {
            size_t len = static_cast<size_t>(sep - copy) + 1;
            std::memcpy(folder, copy, len);
            folder[len] = 0;
        }
    } else {
        if (name) std::strcpy(name, copy);
        if (folder) folder[0] = 0;
    }
}

char* rx_find_last_of(const char* text, const char* set)
{
    if (!text || !*text || !set) return nullptr;
    const char* found = nullptr;
    // The loop stops before the terminator, which strchr would report as a member of any set.
    for (const char* p = text; *p; ++p)
        if (std::strchr(set, *p)) found = p;
    return const_cast<char*>(found);
}

int rx_char_lower(int ch)
{
    // Only the low byte is looked up; a code outside the ranges comes back as the whole ch.
    int c = ch & 0xFF;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 128 && c <= 143) return c + 32;
    if (c >= 144 && c <= 159) return c + 80;
    return ch;
}

int rx_char_upper(int ch)
{
    int c = ch & 0xFF;
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 160 && c <= 175) return c - 32;
    if (c >= 224 && c <= 239) return c - 80;
    return ch;
}

char* rx_str_lower(char* text)
{
    if (!text) return text;
    for (char* p = text; *p; ++p) *p = static_cast<char>(rx_char_lower(static_cast<unsigned char>(*p)));
    return text;
}

static void* alloc_or_raise_(size_t size, bool zero)
{
    // A size of 0 asks for one byte, so a null here can be taken as failure.
    void* block = rx_alloc_hooks()->alloc(size ? size : 1);
    if (!block) {
        if (rx_raise(RX_ERR_MEMORY) == RX_ANSWER_DEBUG) rx_debug_break();
        return nullptr;
    }
    if (zero) std::memset(block, 0, size ? size : 1);
    return block;
}

char* rx_strdup(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(alloc_or_raise_(n, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void* rx_malloc(size_t size)
{
    return alloc_or_raise_(size, false);
}

void* rx_calloc(size_t size)
{
    return alloc_or_raise_(size, true);
}

void* rx_valid_pointer(const void* pointer)
{
    // Low addresses are turned away without a probe; the rest must have four readable bytes.
    if (reinterpret_cast<uintptr_t>(pointer) < 0x10000) return nullptr;
    return orvel::platform::memory_readable(pointer, 4) ? const_cast<void*>(pointer) : nullptr;
}

}  // extern "C"
