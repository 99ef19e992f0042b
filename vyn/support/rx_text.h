// RXLIB paths, code-page 866 case mapping and text copies.
#pragma once

#include <cstddef>

extern "C" {

enum { RX_PATH_MAX = 260 };   // paths hold at most 259 characters

extern const char rx_path_separators[];   // "\\/:", shared with the script system

void  rx_path_split(const char* path, char* folder, char* name, char* extension);
char* rx_find_last_of(const char* text, const char* set);

int   rx_char_lower(int ch);   // code page 866: A-Z, 128-143 -> 160-175, 144-159 -> 224-239
int   rx_char_upper(int ch);
char* rx_str_lower(char* text);

char* rx_strdup(const char* text);   // through the allocation hooks; -2 raised when memory is out
void* rx_malloc(size_t size);
void* rx_calloc(size_t size);

void* rx_valid_pointer(const void* pointer);   // the pointer when readable at 0x10000 or above

}  // extern "C"
