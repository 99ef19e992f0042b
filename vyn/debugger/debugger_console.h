// The debugger's console: its screen (the terminal's alternate screen) and the program's output
// screen, and the character-cell primitives the text windows draw with. Everything is drawn
// through the console screen driver on the console's screen device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyn::debugger {

// Console flags.
enum : uint32_t {
    CONSOLE_CREATED       = 0x1,
    CONSOLE_ALLOCATED_BY  = 0x2,    // the process had no console of its own
    CONSOLE_WINDOW_SHOWN  = 0x4,
    CONSOLE_DEBUGGER_ON   = 0x8,    // the debugger's screen is the active one
    CONSOLE_OUTPUT_ON     = 0x10,   // the program's screen is the active one
    CONSOLE_CURSOR_BLOCK  = 0x400,  // reported with the cursor state
};

// Memory of the text windows; a null hook takes the support library's allocator.
struct ConsoleAllocHooks {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* block, size_t size);
    void  (*free)(void* block);
};
void  console_set_alloc_hooks(const ConsoleAllocHooks* hooks);   // null: the defaults
void* console_alloc(size_t size);
void* console_realloc(void* block, size_t size);
void  console_free(void* block);

// Every call first opens the console when needed.
void    console_open();
void    console_show();
void    console_hide();
bool    console_to_debugger();                 // whether it switched
void    console_to_output();
int32_t console_resize(int32_t width, int32_t height);   // takes the terminal's size; never waits

int32_t screen_width();
int32_t screen_height();
int32_t cursor_x();
int32_t cursor_y();
void    cursor_to(int32_t x, int32_t y);
void    cursor_move(int32_t dx);
int32_t cursor_show();   // the previous state: 0x200 visible, plus CONSOLE_CURSOR_BLOCK
int32_t cursor_hide();

void    put_char_at(int32_t x, int32_t y, int ch);
void    put_text_at(int32_t x, int32_t y, const char* text);
void    put_char(int ch);                      // below 32 as a blank
void    fill_rect(int32_t x, int32_t y, int32_t width, int32_t height, int ch);
int32_t attr_get();
int32_t attr_set(int32_t attribute);           // the old one
void    attr_invert();

// A rectangle of cells: the image holds width, height and a byte count before the cells. Null
// when the cells cannot be read; restore_rect does nothing with null.
void*   save_rect(int32_t x, int32_t y, int32_t width, int32_t height);
void    restore_rect(const void* image, int32_t x, int32_t y);
void    free_rect(void* image);

uint32_t console_state_flags();
// The console as at program start (tests); a shown debugger screen is given back.
void     console_reset();

}  // namespace vyn::debugger
