#include "vyn/support/console_host.h"

#include "platform/terminal.h"
#include "vyn/support/console_backend.h"
#include "vyn/support/rx_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

namespace pf = orvel::platform;

// console_missing may be asked from any thread that reports an error; the rest of the host runs
// on the main thread.
std::mutex        g_decide_lock;
std::atomic<bool> g_decided{false};
std::atomic<int>  g_missing{0};
void*             g_window = nullptr;

KeyboardDriver g_keyboard{};
ScreenDriver   g_screen{};
int32_t        g_saved_width = 0;
int32_t        g_saved_height = 0;

ConsoleState g_state{};

// Whether the process can write to a console of its own: the stand-in for a failed attempt to
// allocate one.
bool has_console_()
{
    return pf::descriptor_open(STDOUT_FILENO) || pf::descriptor_open(STDERR_FILENO);
}

}  // namespace

extern "C" {

uint32_t console_flags = 0;

/*
==================
console_missing
==================
*/
int console_missing(void)
{
    if (g_decided.load()) return g_missing.load();
    std::lock_guard<std::mutex> lock(g_decide_lock);
    if (g_decided.load()) return g_missing.load();
    int missing;
    if (console_flags & CONSOLE_PRESENT) {
        missing = (console_flags & CONSOLE_ALLOCATED) ? 1 : 0;
    } else if (!has_console_()) {
        console_flags |= CONSOLE_ALLOCATED;
        missing = 1;
    } else {
        console_flags |= CONSOLE_PRESENT | CONSOLE_OWN_SCREEN;
        missing = 0;
    }
    g_missing.store(missing);
    g_decided.store(true);
    return missing;
}

void console_set_window(void* window)
{
    std::lock_guard<std::mutex> lock(g_decide_lock);
    g_window = window;
    if (window) g_missing.store(1);
    g_decided.store(true);
}

void* console_window(void)
{
    return g_window;
}

KeyboardDriver* keyboard_driver(void)
{
    return &g_keyboard;
}

ScreenDriver* screen_driver(void)
{
    return &g_screen;
}

/*
==================
keyboard_start
==================
*/
int32_t keyboard_start(const KeyboardDriver* driver)
{
    if (console_flags & CONSOLE_KEYBOARD_ON) return 0;
    if (driver) g_keyboard = *driver;
    int32_t result = g_keyboard.init ? g_keyboard.init() : 0;
    if (result >= 0) console_flags |= CONSOLE_KEYBOARD_ON;
    return result;
}

void keyboard_stop(void)
{
    if (!(console_flags & CONSOLE_KEYBOARD_ON)) return;
    if (g_keyboard.done) g_keyboard.done();
    console_flags &= ~CONSOLE_KEYBOARD_ON;
}

/*
==================
screen_start
==================
*/
int32_t screen_start(const ScreenDriver* driver)
{
    if (console_flags & CONSOLE_SCREEN_ON) return 0;
    if (driver) g_screen = *driver;
    if (g_screen.init) {
        int32_t result = g_screen.init();
        if (result < 0) return result;
    }
    console_flags |= CONSOLE_SCREEN_ON;
    g_saved_width = g_screen.width ? g_screen.width() : 0;
    g_saved_height = g_screen.height ? g_screen.height() : 0;
    return 0;
}

void screen_stop(void)
{
    if (!(console_flags & CONSOLE_SCREEN_ON)) return;
    console_switch(1);
    if (g_screen.done) g_screen.done();
    if (g_saved_width > 0 && g_screen.set_width) g_screen.set_width(g_saved_width);
    if (g_saved_height > 0 && g_screen.set_height) g_screen.set_height(g_saved_height);
    console_flags &= ~CONSOLE_SCREEN_ON;
}

/*
==================
console_switch

The program's own screen is the terminal's first screen with processed output; the debugger's is
the screen device taken in raw mode (the alternate screen).
==================
*/
int console_switch(int mode)
{
    if (!pf::descriptor_open(STDOUT_FILENO)) return 1;
    orvel::platform::TerminalBackend& backend = vyn::console::console_backend();
    bool own = mode == 1;
    std::fflush(stdout);
    bool was_own = backend.own_screen();
    if (!own && !backend.started()) backend.start();
    else backend.select_own_screen(own);
    if (own) console_flags |= CONSOLE_OWN_SCREEN;
    else console_flags &= ~CONSOLE_OWN_SCREEN;
    return was_own ? 1 : 2;
}

ConsoleState* console_state(void)
{
    return &g_state;
}

/*
==================
console_setup

The size is the screen device's: the terminal's window, or 80 x 50 cells when standard output is
no terminal. Each side keeps at most 255 cells (the state holds 8 bits).
==================
*/
int console_setup(void)
{
    bool first = !g_state.cells && !g_state.width;   // a resize keeps the current attribute
    g_state.screen = STDOUT_FILENO;
    orvel::platform::TerminalBackend& backend = vyn::console::console_backend();
    backend.refresh_size();
    auto width = static_cast<uint8_t>(std::min(backend.width(), 255));
    auto height = static_cast<uint8_t>(std::min(backend.height(), 255));
    size_t cells = size_t(width) * height;
    if (!g_state.cells || width != g_state.width || height != g_state.height) {
        rx_free(g_state.cells);
        g_state.cells = nullptr;
        g_state.width = g_state.height = 0;
        if (cells) {
            g_state.cells = static_cast<ConsoleCell*>(rx_alloc_zeroed(cells, sizeof(ConsoleCell)));
            if (!g_state.cells) return -2;
        }
    }
    g_state.width = width;
    g_state.height = height;
    if (first) g_state.attribute = 7;
    return 0;
}

void console_release(void)
{
    rx_free(g_state.cells);
    g_state = ConsoleState{};
}

void console_host_reset(void)
{
    std::lock_guard<std::mutex> lock(g_decide_lock);
    g_decided.store(false);
    g_missing.store(0);
    g_window = nullptr;
    g_keyboard = KeyboardDriver{};
    g_screen = ScreenDriver{};
    g_saved_width = g_saved_height = 0;
    console_flags = 0;
    console_release();
}

}  // extern "C"
