// Path texts: normalisation, separators, extensions, joins, full paths, drives and small text
// routines of the file-name toolkit. On this platform the one file system is drive C.
#pragma once

#include <cstddef>

extern "C" {

enum { PATH_NORMALIZE_DEPTH = 100 };   // components a normalised path may hold

char* path_forward_slashes(char* text, char** end);          // in place; returns text
char* path_normalize(char* destination, const char* source); // null (-63) when too deep

void  path_set_default_extension(char* path, const char* extension);
char* path_join(char* destination, const char* folder, const char* name, const char* extension);
char* path_with_separator(char* destination, const char* source);
char* path_last_separator(const char* path);
char* path_file_name(const char* path);
char* path_extension(const char* path);
char* path_make_full(char* path, const char* default_extension);   // path holds 260 characters
char* copy_string_end(char* destination, const char* source);

int   drive_current(void);
int   drive_set(int number);
int   drive_number(int letter);
char* folder_of_drive(char* buffer, int drive);   // buffer holds 260 characters
int   change_folder(const char* path);

char* text_skip_blanks(const char* text);
char* text_trim_right(char* text);
char* text_find_last_char(const char* text, int ch);
char* text_find_last(const char* text, const char* pattern);
char* copy_range(char* destination, const char* begin, const char* end);

}  // extern "C"
