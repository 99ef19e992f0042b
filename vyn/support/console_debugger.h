// The debugger's console: its screen (the terminal's alternate screen in raw mode, with the
// debugger's title), the titles, the restore at exit, handing the screen back to the
// application's window, and the auto-scroll of the program's console output.
#pragma once

#include <cstdint>

extern "C" {

// Debugger console flags.
enum : uint32_t {
    DEBUGGER_SET_UP       = 0x2,
    DEBUGGER_OWN_WINDOW   = 0x8,       // the process has no console of its own
    DEBUGGER_CURSOR_SHOWN = 0x200,
    DEBUGGER_IN_FRONT     = 0x40000,
    DEBUGGER_SCREEN_ON    = 0x80000,   // the debugger's screen is the active one
};

// The two titles are kept as given (texts that live as long as the program); clearing the
// record resets every field from flags on and keeps them.
struct DebuggerConsole {
    const char* system_title;
    const char* debugger_title;
    uint32_t    flags;
    uint8_t     fill;
    uint8_t     attribute;
    uint8_t     cursor_size;
    int32_t     screen;   // the debugger's screen: 1 while it is taken, 0 none
    int32_t     window;   // its window: none here
};
DebuggerConsole* debugger_console(void);

void    debugger_set_titles(const char* system_title, const char* debugger_title);
void    debugger_console_setup(void);
void    debugger_console_restore(void);
void    debugger_leave_window(void* window);
int32_t console_set_autoscroll(int32_t on);

// The window layer's part: minimise a window, show one and bring it to the front. Until one is
// given (there is no window layer yet) these do nothing.
struct ConsoleWindowLayer {
    void  (*minimize)(void* window);
    void  (*show)(void* window);         // default state, then to the foreground
    void* (*next_window)(void* window);  // the window behind it
    void* (*console_window)(void);       // the program's console window, or none
};
void debugger_set_window_layer(const ConsoleWindowLayer* layer);   // null: the idle one

void debugger_console_reset(void);   // as at program start (tests)

}  // extern "C"
