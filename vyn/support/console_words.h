// The console screen words of the script module "console": direct output to the console
// (cursor, colours, characters and texts at a place, clearing, resizing) and the buffered screen,
// a cell image of the console that scripts fill and show with one flush. Here as C functions with
// the word table and the declaration text that register them as a built-in module.
#pragma once

#include <cstdint>

extern "C" {

int32_t scr_x(void);
int32_t scr_y(void);
int32_t scr_width(void);
int32_t scr_height(void);
int32_t scr_attr(void);
void    scr_set_attr(int32_t attr);
void    scr_set_lx(int32_t lx);
void    scr_set_ly(int32_t ly);
void    scr_clr(void);
void    scr_clr_to_eol(void);
void    scr_clr_down(void);
void    scr_goto_xy(int32_t x, int32_t y);
void    scr_put_char(int32_t c);
void    scr_put_text(const char* s);
void    scr_put_char_at(int32_t x, int32_t y, int32_t c);
void    scr_put_char_at_attr(int32_t x, int32_t y, int32_t c, int32_t attr);
void    scr_put_text_at(int32_t x, int32_t y, const char* s);
void    scr_put_text_at_attr(int32_t x, int32_t y, const char* s, int32_t attr);
void    scr_hide_curs(void);
void    scr_show_curs(void);
void    scr_flush(void);
void    scr_set_bright(void);
void    scr_set_normal(void);

int32_t scr_buf_attr(void);
int32_t scr_buf_attr_at(int32_t x, int32_t y);   // 0 outside the buffer
void    scr_buf_set_attr(int32_t attr);
void    scr_buf_clr(void);
void    scr_buf_flush(void);
void    scr_buf_put_char(int32_t x, int32_t y, int32_t c);
void    scr_buf_put_char_attr(int32_t x, int32_t y, int32_t c, int32_t attr);
void    scr_buf_put_text(int32_t x, int32_t y, const char* s);
// Formats with argument words (as the formatting engine takes them) into 1024 bytes, cut there.
void    scr_buf_print(int32_t x, int32_t y, const char* format, const void* args);

// The buffered screen's set-up: -2, raised, when the cell buffer cannot be made. Registers the clean-up at
// exit and, once, the module through the registration hook.
int32_t scr_buf_setup(void);

// One entry of the module's word table: a native function, or a constant (function null).
struct ConsoleWord {
    const char* name;
    void*       function;
    int32_t     value;
};
const ConsoleWord* console_word_table(int32_t* count);
const char*        console_declarations(void);   // the declaration text, in the script syntax

// Called once by the buffered screen's set-up with the table and the text; the runtime sets it
// when it can compile declarations (none: nothing is registered).
typedef int32_t (*ConsoleModuleRegister)(const ConsoleWord* table, int32_t count, const char* text);
void console_set_module_register(ConsoleModuleRegister hook);

// The buffered write for external modules, published once the buffered screen is set up.
typedef void (*ConsoleBufWrite)(int32_t x, int32_t y, int32_t c, int32_t attr);
ConsoleBufWrite console_published_buf_write(void);

void console_words_reset(void);   // as at program start (tests)

}  // extern "C"
