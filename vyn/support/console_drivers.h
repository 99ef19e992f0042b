// The screen and keyboard driver records: one of each is current, copied in whole by the console
// host when it starts them.
#pragma once

#include <cstdarg>
#include <cstdint>

extern "C" {

// Screen operations in slot order; x and y are zero-based columns and rows of the visible window.
struct ScreenDriver {
    int32_t  identifier;
    int32_t  (*init)(void);
    int32_t  (*put_char)(int ch);
    int32_t  (*write_string)(const char* text);
    int32_t  (*print)(const char* format, ...);
    int32_t  (*vprint)(const char* format, va_list arguments);
    int32_t  (*flush)(void);
    int32_t  (*cursor_x)(void);
    int32_t  (*cursor_y)(void);
    int32_t  (*width)(void);
    int32_t  (*height)(void);
    int32_t  (*goto_xy)(int x, int y);
    int32_t  (*clear)(void);
    int32_t  (*clear_to_eol)(void);
    int32_t  (*flush_all)(void);
    int32_t  (*done)(void);
    int32_t  (*put_char_at)(int x, int y, int ch);
    int32_t  (*write_string_at)(int x, int y, const char* text);
    int32_t  (*attribute)(void);
    int32_t  (*set_attribute)(int attribute);
    int32_t  (*set_foreground)(int colour);
    int32_t  (*set_background)(int colour);
    int32_t  (*fill_attribute)(int count, int x, int y, int attribute);
    int32_t  (*read_cell)(void);
    int32_t  (*hide_cursor)(void);
    int32_t  (*show_cursor)(void);
    int32_t  (*cursor_normal)(void);
    int32_t  (*cursor_block)(void);
    int32_t  (*region_size)(int w, int h);
    intptr_t (*save_region)(void* record, int x, int y, int w, int h);
    int32_t  (*restore_region)(const void* record, int x, int y);
    int32_t  (*fill_rect)(int x, int y, int w, int h, int ch);
    int32_t  (*scroll)(int x, int y, int w, int h, int n);
    int32_t  (*set_width)(int w);
    int32_t  (*set_height)(int h);
    int32_t  (*set_size)(int w, int h);
    int32_t  (*put_char_buffered)(int ch);
};

// Keyboard operations in slot order.
struct KeyboardDriver {
    intptr_t identifier;
    int32_t  (*init)(void);
    int32_t  (*read_char_echo)(void);
    int32_t  (*read_char)(void);
    int32_t  (*key_pressed)(void);
    int32_t  (*poll_key)(void);
    int32_t  (*read_key)(void);
    int32_t  (*read_line)(char* buffer, int size);
    int32_t  (*done)(void);
    int32_t  (*unget)(int key);
};

}  // extern "C"
