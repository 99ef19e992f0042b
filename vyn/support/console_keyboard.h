// The keyboard drivers: the console driver (identifier -2) over the terminal's input reader, and
// the plain driver over standard input; the key translation, the break and the key-map dispatch.
#pragma once

#include "vyn/support/console_drivers.h"
#include "vyn/support/console_keys.h"

#include <cstdint>

extern "C" {

const KeyboardDriver* console_keyboard_driver(void);
const KeyboardDriver* plain_keyboard_driver(void);   // identifier: standard input (0)

// Keyboard options: bit 0 keeps the library's break handler at init, bit 1 makes init fail.
extern uint32_t keyboard_options;

// Keyboard state flags.
enum : uint32_t {
    KEYBOARD_ALLOCATED   = 0x04,
    KEYBOARD_RESIZE      = 0x08,   // a window resize is pending
    KEYBOARD_BREAK       = 0x20,   // a break was signalled
    KEYBOARD_MOUSE_AWARE = 0x40,
    KEYBOARD_STARTED     = 0x80,
};
uint32_t keyboard_flags(void);
void     keyboard_set_mouse_aware(int on);

typedef int32_t (*KeyHook)(void);          // nonzero: the key to answer
typedef void (*FocusHook)(int gained);
typedef int32_t (*BreakHandler)(int32_t event);
KeyHook   keyboard_set_before_read_hook(KeyHook hook);   // give the previous one
FocusHook keyboard_set_focus_hook(FocusHook hook);
void      keyboard_call_focus_hook(int gained);   // the hook gets 1 for every focus event

// Installs (null: removes) the library's break callback; gives the previous one. While the
// console keyboard is started SIGINT (Ctrl+C) is the break: it sets the break flag and calls the
// callback, whose zero result lets the signal end the process. Otherwise, without a callback,
// SIGINT ends the process (the terminal put back first).
BreakHandler set_break_handler(BreakHandler callback);

int32_t  read_key_sequence(int32_t timeout_ms, uint8_t* buffer, int32_t size);   // -23 on break
int32_t  translate_key(const uint8_t* sequence, int32_t length);
uint16_t modifier_state(void);
int32_t  read_command_key(void);

// The size of the last window resize, and the mark of a pending one (from the mouse's reader).
void keyboard_note_resize(int columns, int rows);
void keyboard_resize_size(int* columns, int* rows);

// Back to the state at program start (tests).
void keyboard_reset(void);

}  // extern "C"
