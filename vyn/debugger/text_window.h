// Text windows of the debugger: framed, scrollable lists of lines with a selection, drawn on the
// debugger's console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyn::debugger {

// Style bits (the low 16 bits of flags, set together).
enum : uint32_t {
    WINDOW_SAVE_UNDER    = 0x1,
    WINDOW_RING          = 0x4,
    WINDOW_TABS          = 0x10,
    WINDOW_HIGHLIGHT     = 0x20,
    WINDOW_VALUES        = 0x40,
    WINDOW_FIT_WIDTH     = 0x80,
    WINDOW_FIT_HEIGHT    = 0x100,
    WINDOW_HIGHLIGHT_ANY = 0x200,
    WINDOW_NEWLINE_ENDS  = 0x400,
    WINDOW_WRAP          = 0x800,
    WINDOW_NUMBER_TITLE  = 0x1000,
    WINDOW_MARKS         = 0x2000,
    WINDOW_BORROWED      = 0x4000,
    WINDOW_STYLE_MASK    = 0xFFFF,
};

// State bits (the high 16 bits of flags).
enum : uint32_t {
    WINDOW_FOCUSED       = 0x02000000,
    WINDOW_TITLE_OWNED   = 0x04000000,
    WINDOW_WIDTH_DONE    = 0x08000000,
    WINDOW_HEIGHT_DONE   = 0x10000000,
    WINDOW_CENTRED_X     = 0x20000000,
    WINDOW_CENTRED_Y     = 0x40000000,
    WINDOW_SHOWN         = 0x80000000,
};

// Border set: corners, edges, then four drawing options. A 0 first character: no border.
enum { BORDER_TOP_LEFT, BORDER_BOTTOM_LEFT, BORDER_TOP_RIGHT, BORDER_BOTTOM_RIGHT, BORDER_TOP,
       BORDER_LEFT, BORDER_BOTTOM, BORDER_RIGHT };

// Results of window_navigate besides the keys it does not handle.
enum : int32_t { WINDOW_ACCEPT = 13 };

// A 128-byte record, zeroed at creation. Invariants: count <= capacity; lines, marks and values
// hold capacity entries once allocated (marks with WINDOW_MARKS, values with WINDOW_VALUES);
// 0 <= first, selected < max(count, 1); with WINDOW_BORROWED the lines are the caller's.
struct TextWindow {
    TextWindow* next;
    TextWindow* prev;
    int32_t     x, y, width, height;              // client area
    int32_t     max_width, req_height;
    int32_t     screen_w, screen_h;               // at creation
    int32_t     attribute;
    uint32_t    flags;
    void*       saved_under;
    void*       saved_self;
    int32_t     hscroll, first, selected;
    int32_t     count, capacity;
    char**      lines;
    uint8_t*    marks;
    int32_t*    values;
    char*       title;
    uint8_t     border[12];
    int32_t     count_160, count_240;             // characters 160-175 and 240 and above
    int32_t     mark_line;                        // 1-based line waiting for mark_pending, 0 none
    int32_t     mark_pending;
    int32_t     user;
    int32_t     spare;                            // pads the record to 128 bytes
};
static_assert(sizeof(void*) != 4 || sizeof(TextWindow) == 128, "text window record is 128 bytes");

TextWindow* window_create(int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute,
                          const char* border, const char* title);
void        window_destroy(TextWindow* w);
void        window_set_style(TextWindow* w, uint32_t style);   // replaces the style bits
void        window_clear(TextWindow* w);
int32_t     window_add_line(TextWindow* w, const char* text);   // the count, -2 without memory
int32_t     window_set_line(TextWindow* w, int32_t n, const char* text);   // n 1-based
const char* window_line(const TextWindow* w, int32_t n);        // n 1-based, null outside
void        window_set_value(TextWindow* w, int32_t n, int32_t value);
int32_t     window_value(const TextWindow* w, int32_t n);
int32_t     window_mark(TextWindow* w, int32_t n, int32_t mark);   // the previous non-default mark
int32_t     window_mark_of(const TextWindow* w, int32_t n);
void        window_mark_next(TextWindow* w, int32_t mark);
int32_t     window_show(TextWindow* w);                          // 0, -2 without memory
void        window_hide(TextWindow* w);
int32_t     window_select(TextWindow* w, int32_t n, int32_t margin);   // the scroll change
void        window_focus(TextWindow* w);
void        window_unfocus(TextWindow* w);
int32_t     window_navigate(TextWindow* w, int32_t first_key);
void        window_sort(TextWindow* w);
bool        window_contains_mouse(const TextWindow* w);

// A one-line editor window centred on the screen, the prompt as its title: the editor's result.
int32_t line_edit(const char* prompt, int32_t attribute, char* buffer, int32_t size);
void    line_edit_set_help(void (*help)());   // shown by F1 while editing; none by default
// The editor's history: a line added (a history read back), and its lines oldest first, without
// the deleted ones.
void                     line_edit_history_add(const char* line);
std::vector<std::string> line_edit_history();
// Lists the mask's folder (".." and folders first) in the window given (or one of its own) until
// a file is chosen (its path written over the mask, which holds size bytes) or the list is left:
// the key that ended it.
int32_t file_select(char* mask, int32_t size, TextWindow* list, int32_t attribute, const char* title);

}  // namespace vyn::debugger
