// Console mouse input: the mouse state kept from the input reader's mouse reports, the mouse codes
// (from 0x1000, in the key codes' space) and the combined event read the debugger waits on.
#pragma once

#include <cstdint>

namespace vyn::console { struct InputEvent; }

extern "C" {

// Event flags of a poll: the button bits (0x01 left, 0x02 right, 0x04 middle), then these.
enum : uint16_t {
    MOUSE_EVENT_MOVED    = 0x08,
    MOUSE_LEFT_RELEASED  = 0x10,
    MOUSE_RIGHT_RELEASED = 0x20,
    MOUSE_MID_RELEASED   = 0x40,
    MOUSE_EVENT_WHEEL    = 0x100,
};

// What the debugger reads after each mouse event.
struct MouseSnapshot {
    uint16_t flags;
    int16_t  wheel;
    int32_t  x, y, dx, dy;
};
MouseSnapshot* mouse_snapshot(void);

// Mouse options: bit 0 auto-repeat of held buttons, bit 1 wait for the buttons' release.
extern uint32_t mouse_options;

// The handler that turns buttons and movement into the event flags.
typedef void (*MouseHandler)(int buttons, int dx, int dy);
MouseHandler mouse_set_handler(MouseHandler handler);   // null: the motion handler

int32_t mouse_open_input(void);
int32_t mouse_init(void);
int     mouse_started(void);
void    mouse_read_events(void);
int     mouse_poll(void);
void    mouse_wait_release(void);
int32_t mouse_state(void);
void    mouse_set_position(int x, int y);
int32_t mouse_x(void);
int32_t mouse_y(void);
int32_t cursor_show(void);
int32_t cursor_hide(void);
int32_t read_input_event(void);

// The wait of the auto-repeat, one call per millisecond (tests count them).
typedef void (*MouseWait)(uint32_t ms);
MouseWait mouse_set_wait(MouseWait wait);

void mouse_reset(void);   // as at program start (tests)

}  // extern "C"

// An event the keyboard's key_pressed kept for the mouse.
void mouse_keep_event(const vyn::console::InputEvent& event);
