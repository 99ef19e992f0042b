// The console host: whether the process has a console, the start and stop of the current screen
// and keyboard drivers, the switch between the program's screen and the debugger's, and the
// console state that the screen words draw into.
//
// Here a console is the process's standard output and error: the process has one while either
// is open (a terminal, a file or a pipe alike), and a recorded application window puts it in
// window mode. Screen work goes to the screen device (console_backend.h): the terminal when
// standard output is one, else a memory screen of 80 x 50 cells that writes no byte.
#pragma once

#include "vyn/support/console_drivers.h"

#include <cstdint>

extern "C" {

// The process-wide console flags word.
enum : uint32_t {
    CONSOLE_KEYBOARD_ON = 0x1,
    CONSOLE_SCREEN_ON   = 0x2,
    CONSOLE_ALLOCATED   = 0x8,        // the library found no console (window mode)
    CONSOLE_AUTOSCROLL  = 0x10000,
    CONSOLE_PRESENT     = 0x20000,    // a console was present
    CONSOLE_SHOWN       = 0x40000,    // the program's console window is in front
    CONSOLE_OWN_SCREEN  = 0x80000,    // the program's own screen buffer is the active one
    CONSOLE_RESIZED     = 0x100000,
};
extern uint32_t console_flags;

int   console_missing(void);              // non-zero in window mode; decided once
void  console_set_window(void* window);   // non-null: window mode, final
void* console_window(void);

int32_t keyboard_start(const KeyboardDriver* driver);   // null keeps the current driver
void    keyboard_stop(void);
int32_t screen_start(const ScreenDriver* driver);       // its init's error, or 0
void    screen_stop(void);
KeyboardDriver* keyboard_driver(void);                  // the current drivers
ScreenDriver*   screen_driver(void);

// 1: the program's own screen with processed output; other values: the debugger's screen with raw
// output. Gives 1 when processed output was on before, else 2.
int console_switch(int mode);

// One character cell: a 16-bit character and a 16-bit attribute (bits 0-3 foreground, 4-7
// background).
struct ConsoleCell {
    uint16_t ch;
    uint16_t attribute;
};

// The console the screen words draw on. width 0: not set up. cells holds exactly width x height
// cells in rows from the top whenever it is not null.
struct ConsoleState {
    int          screen;      // descriptor of the screen: standard output
    uint8_t      width;       // the low 8 bits of the window's columns and rows
    uint8_t      height;
    uint16_t     attribute;   // the attribute buffered writes store
    uint8_t      dirty;       // a buffered write changed a cell since the last flush
    ConsoleCell* cells;
};
ConsoleState* console_state(void);
// Takes standard output as the screen, reads the screen device's size (each side at most 255)
// and makes the cell buffer: 0, -2 when the cells cannot be allocated.
int  console_setup(void);
void console_release(void);   // frees the cells; width 0

// Forgets every decision and driver, as at program start (the flags word is cleared too).
void console_host_reset(void);

}  // extern "C"
