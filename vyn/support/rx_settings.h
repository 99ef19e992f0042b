// Sectioned settings text files ("[section]" headers and "key=value" lines), cached in a pool.
#pragma once

#include <cstdint>

extern "C" {

// Lists are newest first: parsing puts each section and key at the head, so the file's order is
// the reverse of a list's. Every text lives in the store's one pool and dies with it.
struct SettingsKey {
    SettingsKey* next;
    char*        key;
    char*        value;
};

struct SettingsSection {
    SettingsSection* previous;
    char*            name;     // as written between the brackets
    SettingsKey*     keys;
};

struct SettingsFile {
    SettingsFile*    next;
    char*            path;
    SettingsSection* sections;
};

// The store's pool operations; the defaults are the library's numbered pools.
struct SettingsPoolHooks {
    int   (*create)(void);                    // pool handle, or negative
    void* (*alloc)(int pool, uint32_t size);
    int   (*release)(int pool);               // the whole pool
    void  (*free_block)(int pool, void* block);
};

enum { SETTINGS_BUFFER = 4096 };   // a line's text holds at most 4095 characters

// Sets refuse what the file could not give back as it was set (also the thread's error code):
// keys with "=", "[", a tab, a line feed, a carriage return or a leading blank, section names
// with "]" or a carriage return, values with a carriage return; and texts longer than a line.
enum {
    SETTINGS_ERR_REFUSED  = -63,
    SETTINGS_ERR_TOO_LONG = -65,
};

void        settings_set_pool_hooks(const SettingsPoolHooks* hooks);   // null: the defaults
const char* settings_get(const char* file, const char* section, const char* key,
                         const char* value, int set);
const char* settings_get_string(const char* section, const char* key, const char* fallback);
int         settings_get_string_buffer(const char* section, const char* key, const char* fallback,
                                       char* buffer, uint32_t size);
int         settings_get_int(const char* file, const char* section, const char* key, int fallback);
int         settings_get_int_default(const char* section, const char* key, int fallback);
int         settings_set(const char* section, const char* key, const char* value);   // 1, or refused
void        settings_set_default_file(const char* path);   // not copied
int         settings_write_all(void);
// The file's cached record starts empty (its file is not read), so that what is set next replaces
// the whole file at the next write: 1, or 0 without memory.
int         settings_file_reset(const char* file);
int         settings_discard(void);

}  // extern "C"
