/*
 * Keeps one record of console state, g_console, and puts the text window primitives on top of the
 * current screen driver. The calls that draw, switch screens or ask for size, cursor or attribute
 * open the console themselves, so callers need no set-up order; the memory calls and
 * console_state_flags leave it closed. Switching keeps CONSOLE_DEBUGGER_ON and CONSOLE_OUTPUT_ON
 * exclusive of each other. The memory hooks live in the same record, so blocks must be freed under
 * the hooks that were set when they were allocated.
 */
#include "vyn/debugger/debugger_console.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/console_debugger.h"
#include "vyn/support/console_host.h"
#include "vyn/support/console_screen.h"
#include "vyn/support/rx_pool.h"

#include <algorithm>

namespace vyn::debugger {

namespace {

struct ConsoleRecord {
    uint32_t          flags = 0;
    ConsoleAllocHooks hooks{};
};
ConsoleRecord g_console;

const ScreenDriver& drv_() { return *console_screen_driver(); }

void open_() { if (!(g_console.flags & CONSOLE_CREATED)) console_open(); }

void set_title_(const char* title)
{
    if (title) vyn::console::console_backend().set_title(title);
}

}  // namespace

void console_set_alloc_hooks(const ConsoleAllocHooks* hooks)
{
    // The hooks are copied, so the caller's structure need not outlive the call. Each hook falls
    // back by itself when null, so a set that gives only some of the three would mix two
    // allocators over one block.
    g_console.hooks = hooks ? *hooks : ConsoleAllocHooks{};
}

void* console_alloc(size_t size)
{
    return g_console.hooks.allocate ? g_console.hooks.allocate(size) : rx_alloc(size);
}

void* console_realloc(void* block, size_t size)
{
    return g_console.hooks.reallocate ? g_console.hooks.reallocate(block, size) : rx_realloc(block, size);
}

void console_free(void* block)
{
    if (!block) return;
    if (g_console.hooks.free) g_console.hooks.free(block);
    else rx_free(block);
}

/*
==================
console_open

The debugger's screen is the screen device's second screen, taken by the console set-up; the
screen driver draws on it. Its size is the terminal's.
==================
*/
void console_open()
{
    if (g_console.flags & CONSOLE_CREATED) return;
    debugger_console_setup();
    drv_().init();
    // The flags are set before console_resize, which calls open_ itself: without CONSOLE_CREATED
    // it would enter console_open again without end.
    g_console.flags |= CONSOLE_CREATED | CONSOLE_WINDOW_SHOWN | CONSOLE_DEBUGGER_ON;
    if (debugger_console()->flags & DEBUGGER_OWN_WINDOW) g_console.flags |= CONSOLE_ALLOCATED_BY;
    console_resize(0, 0);
}

void console_show()
{
    open_();
    if (g_console.flags & CONSOLE_WINDOW_SHOWN) return;
    g_console.flags |= CONSOLE_WINDOW_SHOWN;
}

void console_hide()
{
    open_();
    // Both flags are needed: a console the process did not get for itself stays as it is, and a
    // second hide does nothing because the first one cleared CONSOLE_WINDOW_SHOWN.
    if ((g_console.flags & (CONSOLE_ALLOCATED_BY | CONSOLE_WINDOW_SHOWN)) !=
        (CONSOLE_ALLOCATED_BY | CONSOLE_WINDOW_SHOWN))
        return;
    debugger_leave_window(nullptr);
    g_console.flags &= ~CONSOLE_WINDOW_SHOWN;
}

bool console_to_debugger()
{
    open_();
    // Taken before the flags change. console_open turns CONSOLE_DEBUGGER_ON on, so a call that has
    // to open the console first returns false.
    bool switched = !(g_console.flags & CONSOLE_DEBUGGER_ON);
    console_switch(2);
    set_title_(debugger_console()->debugger_title);
    g_console.flags = (g_console.flags & ~CONSOLE_OUTPUT_ON) | CONSOLE_DEBUGGER_ON;
    return switched;
}

void console_to_output()
{
    open_();
    // While a debugger is attached its break keys (Alt+D) reach the running script at once.
    vyn::console::console_backend().keys_at_once(true);
    console_switch(1);
    set_title_(debugger_console()->system_title);
    g_console.flags = (g_console.flags & ~CONSOLE_DEBUGGER_ON) | CONSOLE_OUTPUT_ON;
}

// A program cannot size the terminal: the buffer takes the terminal's size as it is now, whatever
// is asked.
int32_t console_resize(int32_t, int32_t)
{
    open_();
    orvel::platform::TerminalBackend& device = vyn::console::console_backend();
    device.refresh_size();
    drv_().set_size(device.width(), device.height());
    return 0;
}

int32_t screen_width() { open_(); return drv_().width(); }
int32_t screen_height() { open_(); return drv_().height(); }
int32_t cursor_x() { open_(); return drv_().cursor_x(); }
int32_t cursor_y() { open_(); return drv_().cursor_y(); }
void    cursor_to(int32_t x, int32_t y) { open_(); drv_().goto_xy(x, y); }
void    cursor_move(int32_t dx) { open_(); drv_().goto_xy(drv_().cursor_x() + dx, drv_().cursor_y()); }
int32_t cursor_show() { open_(); return drv_().show_cursor(); }
int32_t cursor_hide() { open_(); return drv_().hide_cursor(); }

void put_char_at(int32_t x, int32_t y, int ch)
{
    open_();
    drv_().put_char_at(x, y, ch);
}

void put_text_at(int32_t x, int32_t y, const char* text)
{
    open_();
    drv_().write_string_at(x, y, text);
}

void put_char(int ch)
{
    open_();
    int x = drv_().cursor_x(), y = drv_().cursor_y();
    drv_().put_char_at(x, y, (ch & 0xFF) < 32 ? ' ' : ch);
    // The cursor stops at the last column and does not wrap: on a width of 80 a character put at
    // column 79 leaves it at 79.
    drv_().goto_xy(std::min(x + 1, drv_().width() - 1), y);
}

void fill_rect(int32_t x, int32_t y, int32_t width, int32_t height, int ch)
{
    open_();
    if (width > 0 && height > 0) drv_().fill_rect(x, y, width, height, ch);
}

int32_t attr_get() { open_(); return drv_().attribute(); }

int32_t attr_set(int32_t attribute)
{
    open_();
    int32_t old = drv_().attribute();
    drv_().set_attribute(attribute);
    return old;
}

void attr_invert()
{
    int32_t a = attr_get();
    // Swaps the two low halves of the attribute, so 0x1E becomes 0xE1 and a second call restores
    // it; bits above the low byte are dropped.
    drv_().set_attribute(((a & 0x0F) << 4) | ((a >> 4) & 0x0F));
}

void* save_rect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    open_();
    if (width < 0 || height < 0) return nullptr;
    void* image = console_alloc(size_t(drv_().region_size(width, height)));
    if (!image) return nullptr;
    // A failed read frees the block here, so the caller owns an image only when the result is not
    // null and gives it back with free_rect.
    if (!drv_().save_region(image, x, y, width, height)) {
        console_free(image);
        return nullptr;
    }
    return image;
}

void restore_rect(const void* image, int32_t x, int32_t y)
{
    open_();
    if (image) drv_().restore_region(image, x, y);
}

void free_rect(void* image) { console_free(image); }

uint32_t console_state_flags() { return g_console.flags; }

void console_reset()
{
    g_console = ConsoleRecord{};
}

}  // namespace vyn::debugger
