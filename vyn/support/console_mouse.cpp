/*
 * Turns the input reader's mouse events into polled state, event flags and the codes that
 * read_input_event returns. A poll drains the queue into g_mouse, then the handler derives the
 * flags from the buttons, the movement and the flags of the poll before. mouse_state and
 * read_input_event build a code from those flags and copy the state into the snapshot. Keys stay
 * in the queue, and read_input_event asks the keyboard driver for one when the mouse has nothing
 * to tell.
 */
#include "vyn/support/console_mouse.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"
#include "vyn/support/console_input.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/rx_clock.h"

#include <cstdlib>

namespace {

using vyn::console::InputEvent;

struct MouseState {
    bool       started = false;
    uint8_t    buttons = 0;
    int        x = 0, y = 0;
    // The -1 means that no position is known yet, so the first reported move sets the base and
    // adds nothing to dx and dy.
    int        last_x = -1, last_y = -1;
    int        dx = 0, dy = 0;
    int16_t    wheel = 0;
    uint16_t   modifiers = 0;
    uint16_t   flags = 0;
    bool       kept = false;
    InputEvent kept_event;
    int        repeat = 0;
    bool       armed = false;
    int        cursor_count = 0;
    bool       cursor_shown = false;
};
MouseState    g_mouse;
MouseSnapshot g_snapshot{};
bool          g_exit_registered = false;

// Releases are found by comparing with the flags of the poll before, so the old flags must stay
// intact until the new ones are complete. With the left button down the flags are 0x01; the next
// poll without it gives 0x10, and a quiet one after that gives 0.
void motion_handler_(int buttons, int dx, int dy)
{
    uint16_t flags = static_cast<uint16_t>(buttons & 0x07);
    static const uint16_t kReleased[] = {MOUSE_LEFT_RELEASED, MOUSE_RIGHT_RELEASED, MOUSE_MID_RELEASED};
    for (int b = 0; b < 3; ++b)
        if ((g_mouse.flags & (1 << b)) && !(buttons & (1 << b))) flags |= kReleased[b];
    if (dx || dy) flags |= MOUSE_EVENT_MOVED;
    if (g_mouse.wheel) flags |= MOUSE_EVENT_WHEEL;
    g_mouse.flags = flags;
}

void default_handler_(int buttons, int dx, int dy) { motion_handler_(buttons, dx, dy); }

MouseHandler g_handler = nullptr;

void wait_one_ms_(uint32_t ms) { wait_ms(ms); }
MouseWait g_wait = wait_one_ms_;

// Movement is summed over the events of a poll, while the wheel value is overwritten. With last_x
// at 10, moves to 12 and 15 leave dx at 5.
void decode_(const InputEvent& e)
{
    g_mouse.buttons = e.buttons;
    g_mouse.modifiers = e.modifiers;
    if (e.mouse_flags & vyn::console::MOUSE_MOVED) {
        if (g_mouse.last_x >= 0) {
            g_mouse.dx += e.x - g_mouse.last_x;
            g_mouse.dy += e.y - g_mouse.last_y;
        }
        g_mouse.x = g_mouse.last_x = e.x;
        g_mouse.y = g_mouse.last_y = e.y;
    }
    if (e.mouse_flags & vyn::console::MOUSE_WHEELED) g_mouse.wheel = e.wheel;
}

void reset_at_exit_() { g_mouse.started = false; }

}  // namespace

// There is one slot: a second event kept before the next read replaces the first.
void mouse_keep_event(const InputEvent& event)
{
    g_mouse.kept = true;
    g_mouse.kept_event = event;
}

extern "C" {

uint32_t mouse_options = 0;

MouseSnapshot* mouse_snapshot(void) { return &g_snapshot; }

MouseHandler mouse_set_handler(MouseHandler handler)
{
    MouseHandler old = g_handler;
    g_handler = handler;
    return old;
}

MouseWait mouse_set_wait(MouseWait wait)
{
    MouseWait old = g_wait;
    g_wait = wait ? wait : wait_one_ms_;
    return old;
}

int32_t mouse_open_input(void)
{
    // The terminal reports the mouse on the keyboard's input once the screen device is taken.
    orvel::platform::TerminalBackend& backend = vyn::console::console_backend();
    if (!backend.started() && !backend.start()) return -1;
    return 0;
}

int32_t mouse_init(void)
{
    if (g_mouse.started) return 0;
    if (mouse_open_input() < 0) return -1;
    ScreenDriver* screen = screen_driver();
    int w = screen->width ? screen->width() : 0, h = screen->height ? screen->height() : 0;
    // Without a usable size, 80 by 25 is assumed and the position starts at 40, 12.
    if (w <= 0 || h <= 0) w = 80, h = 25;
    g_mouse.x = w / 2;
    g_mouse.y = h / 2;
    g_mouse.started = true;
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(reset_at_exit_);
    }
    return 0;
}

int mouse_started(void) { return g_mouse.started; }

/*
==================
mouse_read_events

Takes the queued mouse, resize and focus events; keys stay for the keyboard. It stops after an
event that changes the buttons or turns the wheel, so that a press and its release queued
together are told apart by two polls.
==================
*/
void mouse_read_events(void)
{
    g_mouse.dx = g_mouse.dy = 0;
    g_mouse.wheel = 0;
    if (g_mouse.kept) {
        g_mouse.kept = false;
        decode_(g_mouse.kept_event);
    }
    vyn::console::input_fill(0);
    for (int i = 0; i < vyn::console::input_count();) {
        // The event is copied because its queue entry is erased before it is used. The index stays
        // put after an erase, as the next event then takes this place.
        InputEvent e = *vyn::console::input_at(i);
        if (e.kind == InputEvent::KeyDown) {
            ++i;
            continue;
        }
        vyn::console::input_erase(i);
        if (e.kind == InputEvent::Resize) {
            keyboard_note_resize(e.x, e.y);
        } else if (e.kind == InputEvent::Focus) {
            keyboard_call_focus_hook(e.x);
        } else {
            uint8_t before = g_mouse.buttons;
            decode_(e);
            if (e.buttons != before || (e.mouse_flags & vyn::console::MOUSE_WHEELED)) break;
        }
    }
}

int mouse_poll(void)
{
    mouse_read_events();
    (g_handler ? g_handler : default_handler_)(g_mouse.buttons, g_mouse.dx, g_mouse.dy);
    // Under the motion handler a held button keeps its bit in the flags, so the answer is 1 on
    // each poll until the release, even without a new event.
    return g_mouse.flags != 0;
}

void mouse_wait_release(void)
{
    while (g_mouse.buttons & 0x07) {
        mouse_poll();
        // A negative result from input_fill ends the wait even with a button still down.
        if (vyn::console::input_fill(10) < 0) break;
    }
}

static int32_t mouse_code_()
{
    // The modifier bits lie above the highest event flag, 0x100, so they can be or-ed in. The left
    // button with Ctrl gives 0x1000 | 0x01 | 0x400 = 0x1401.
    int32_t code = 0x1000 | g_mouse.flags;
    if (g_mouse.modifiers & KEY_ANY_ALT) code |= 0x200;
    if (g_mouse.modifiers & KEY_ANY_CTRL) code |= 0x400;
    if (g_mouse.modifiers & KEY_SHIFT) code |= 0x800;
    return code;
}

static void fill_snapshot_()
{
    g_snapshot.flags = g_mouse.flags;
    g_snapshot.wheel = g_mouse.wheel;
    g_snapshot.x = g_mouse.x;
    g_snapshot.y = g_mouse.y;
    g_snapshot.dx = g_mouse.dx;
    g_snapshot.dy = g_mouse.dy;
}

// The snapshot is filled whatever the poll found: a quiet poll leaves no movement of before in it.
int32_t mouse_state(void)
{
    int event = mouse_poll();
    fill_snapshot_();
    return event ? mouse_code_() : 0;
}

void mouse_set_position(int x, int y)
{
    if (g_mouse.cursor_shown) cursor_hide();
    g_mouse.x = x;
    g_mouse.y = y;
    g_mouse.last_x = x;
    g_mouse.last_y = y;
    if (g_mouse.cursor_shown) cursor_show();
}

int32_t mouse_x(void) { return g_mouse.x; }
int32_t mouse_y(void) { return g_mouse.y; }

// The terminal draws its own pointer: only the display counter is kept.
int32_t cursor_show(void) { return ++g_mouse.cursor_count; }
int32_t cursor_hide(void) { return --g_mouse.cursor_count; }

/*
==================
read_input_event

A mouse code, else the keyboard's polled key. A held button under auto-repeat answers again after
200 milliseconds and then every 30.
==================
*/
int32_t read_input_event(void)
{
    g_snapshot.flags = 0;
    g_snapshot.wheel = 0;
    if (!mouse_poll()) {
        g_mouse.repeat = 0;
        g_mouse.armed = false;
        KeyboardDriver* keyboard = keyboard_driver();
        return keyboard->poll_key ? keyboard->poll_key() : console_keyboard_driver()->poll_key();
    }
    fill_snapshot_();
    // Makes the present position the base of the next movement, even when no move was reported
    // yet.
    mouse_set_position(g_mouse.x, g_mouse.y);
    // Taken before the waiting below, whose polls replace the flags.
    int32_t code = mouse_code_();
    if (g_mouse.buttons & 0x07) {
        if (mouse_options & 2) mouse_wait_release();
        if (mouse_options & 1) {
            // The delay is spent at the start of the next call, not before returning: the first
            // call returns at once and stores 200, the second waits 200 and stores 30, and later
            // ones wait 30.
            for (; g_mouse.repeat > 0; --g_mouse.repeat) g_wait(1);
            g_mouse.repeat = g_mouse.armed ? 30 : 200;
            g_mouse.armed = true;
            return code;
        }
    }
    g_mouse.repeat = 0;
    g_mouse.armed = false;
    return code;
}

// g_exit_registered is left alone, so a later mouse_init does not register the exit handler twice.
void mouse_reset(void)
{
    g_mouse = MouseState{};
    g_snapshot = MouseSnapshot{};
    g_handler = nullptr;
    g_wait = wait_one_ms_;
    mouse_options = 0;
}

}  // extern "C"
