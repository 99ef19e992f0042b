#include "vyn/support/console_keyboard.h"

#include "platform/terminal.h"
#include "platform/terminal_signals.h"
#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"
#include "vyn/support/console_input.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_clock.h"
#include "vyn/support/support_file.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

namespace pf = orvel::platform;
using vyn::console::InputEvent;

enum { kNone = -2, kReadSlice = 100 };

struct KeyboardState {
    uint32_t  flags = 0;
    int32_t   pushed = -1;        // the key unget gave back
    int32_t   second = -1;        // the second byte of a pair
    uint16_t  modifiers = 0;      // of the last event read
    bool      event_state = false;   // a key event was read: its modifiers are known, even none
    int       resize_w = 0, resize_h = 0;
    KeyHook   before_read = nullptr;
    FocusHook focus = nullptr;
    bool      own_backend = false;   // init started the screen device
};
KeyboardState g_kb;
bool          g_exit_registered = false;

int32_t kb_init_();
int32_t kb_done_();

bool ensure_started_() { return (g_kb.flags & KEYBOARD_STARTED) || kb_init_() >= 0; }

// A window-size change noted by the signal or by an event: true when one is pending.
bool resize_pending_()
{
    if (pf::terminal_take_resize()) {
        pf::TerminalBackend& backend = vyn::console::console_backend();
        backend.refresh_size();
        keyboard_note_resize(backend.width(), backend.height());
    }
    return g_kb.flags & KEYBOARD_RESIZE;
}

void sync_break_()
{
    if (pf::terminal_break_pending()) g_kb.flags |= KEYBOARD_BREAK;
}

void clear_break_()
{
    pf::terminal_clear_break();
    g_kb.flags &= ~KEYBOARD_BREAK;
}

// The next key event of the queue, waiting up to timeout_ms: kNone when none came, -1 when the
// input ended. Resize events mark the resize and give KEY_RESIZE; focus events call the hook;
// mouse events update the modifiers and stay queued for the mouse when it runs.
int32_t next_event_(int timeout_ms, InputEvent& out)
{
    std::vector<InputEvent> for_mouse;
    int32_t result = kNone;
    for (;;) {
        if (vyn::console::input_count() == 0) {
            int n = vyn::console::input_fill(timeout_ms);
            if (n < 0) {
                result = -1;
                break;
            }
            if (n == 0) break;
        }
        InputEvent e = *vyn::console::input_at(0);
        vyn::console::input_erase(0);
        if (e.kind == InputEvent::KeyDown) {
            g_kb.modifiers = e.modifiers;
            g_kb.event_state = true;
            out = e;
            result = 0;
            break;
        }
        if (e.kind == InputEvent::Resize) {
            keyboard_note_resize(e.x, e.y);
            result = KEY_RESIZE;
            break;
        }
        if (e.kind == InputEvent::Focus) keyboard_call_focus_hook(e.x);
        if (e.kind == InputEvent::Mouse) {
            g_kb.modifiers = e.modifiers;
            if (mouse_started()) for_mouse.push_back(e);
        }
    }
    for (const InputEvent& e : for_mouse) vyn::console::input_push_back(e);
    return result;
}

// The raw read: a character (224 given as 254), or a pair's first byte with the second kept.
int32_t raw_read_(int timeout_ms)
{
    if (g_kb.second >= 0) {
        int32_t s = g_kb.second;
        g_kb.second = -1;
        return s;
    }
    InputEvent e;
    int32_t r = next_event_(timeout_ms, e);
    if (r != 0) return r;
    if (!e.extended()) return e.ch == 224 ? 254 : e.ch;
    g_kb.second = e.scan;
    return e.lead;
}

int32_t kb_read_char_()
{
    if (g_kb.pushed >= 0) {
        int32_t key = g_kb.pushed;
        g_kb.pushed = -1;
        return key;
    }
    if (!ensure_started_()) return -1;
    if (g_kb.before_read)
        if (int32_t key = g_kb.before_read()) return key;
    for (;;) {
        int32_t r = raw_read_(kReadSlice);
        if (r == kNone) continue;
        if (r == 0) {   // a 0-led pair: its scan code comes next
            wait_ms(10);
            continue;
        }
        return r;
    }
}

int32_t kb_read_char_echo_()
{
    int32_t ch = kb_read_char_();
    ScreenDriver* screen = screen_driver();
    if (ch != 26 && ch >= 0 && ch < 256 && screen->put_char) screen->put_char(ch);
    return ch;
}

int32_t kb_key_pressed_()
{
    if (g_kb.pushed >= 0 || g_kb.second >= 0) return 1;
    if (!ensure_started_()) return 0;
    if (vyn::console::input_fill(0) <= 0) return 0;
    wait_ms(10);
    vyn::console::input_fill(0);
    // The newest key stays; older keys go; the newest mouse event that tells something is kept
    // for the mouse.
    bool have_key = false, have_mouse = false;
    InputEvent key, mouse;
    for (int i = vyn::console::input_count() - 1; i >= 0; --i) {
        const InputEvent& e = *vyn::console::input_at(i);
        if (e.kind == InputEvent::KeyDown) {
            if (!have_key) {
                have_key = true;
                key = e;
                g_kb.modifiers = e.modifiers;
            }
        } else if (e.kind == InputEvent::Mouse) {
            if (!have_key) g_kb.modifiers = e.modifiers;
            if (mouse_started() && !have_mouse && (e.buttons || e.mouse_flags)) {
                have_mouse = true;
                mouse = e;
            }
        } else if (e.kind == InputEvent::Focus) {
            keyboard_call_focus_hook(e.x);
        }
    }
    while (vyn::console::input_count()) vyn::console::input_erase(0);
    if (have_mouse) mouse_keep_event(mouse);
    if (have_key) vyn::console::input_push_back(key);
    return have_key ? 1 : 0;
}

int32_t kb_poll_key_()
{
    if (resize_pending_()) {
        g_kb.flags &= ~KEYBOARD_RESIZE;
        return KEY_RESIZE;
    }
    if (!ensure_started_()) return -1;
    uint8_t sequence[10];
    if (g_kb.flags & KEYBOARD_MOUSE_AWARE) {
        if (!kb_key_pressed_()) return 0;
        sync_break_();
        if (g_kb.flags & KEYBOARD_BREAK) return 3;
        int32_t n = read_key_sequence(0, sequence, sizeof sequence);
        return n > 0 ? translate_key(sequence, n) : 0;
    }
    int32_t n = read_key_sequence(0, sequence, 3);
    if (n == -23) return KEY_BREAK;
    if (n < 0) return -1;
    if (n == 0) return resize_pending_() ? (g_kb.flags &= ~KEYBOARD_RESIZE, KEY_RESIZE) : 0;
    return translate_key(sequence, n);
}

int32_t kb_read_key_()
{
    if (g_kb.pushed >= 0) {
        int32_t key = g_kb.pushed;
        g_kb.pushed = -1;
        return key;
    }
    if (!ensure_started_()) return -1;
    if (g_kb.before_read)
        if (int32_t key = g_kb.before_read()) return key;
    if (g_kb.flags & KEYBOARD_MOUSE_AWARE) {
        for (;;) {
            if (int32_t key = kb_poll_key_()) return key;
            wait_ms(1);
        }
    }
    uint8_t sequence[10];
    for (;;) {
        if (resize_pending_()) {
            g_kb.flags &= ~KEYBOARD_RESIZE;
            return KEY_RESIZE;
        }
        int32_t n = read_key_sequence(2000, sequence, sizeof sequence);
        if (n == -23) {   // answered once: the flag would otherwise end every later wait at once
            clear_break_();
            return KEY_BREAK;
        }
        if (n > 0) return translate_key(sequence, n);
        if (n < 0) return -1;
    }
}

int32_t kb_read_line_(char* buffer, int size)
{
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
}

int32_t kb_unget_(int key)
{
    g_kb.pushed = key;
    return 0;
}

void kb_exit_() { kb_done_(); }

int32_t kb_init_()
{
    if (g_kb.flags & KEYBOARD_STARTED) return 0;
    if (keyboard_options & 2) return -1;
    if (vyn::console::console_backend_is_terminal() && !pf::descriptor_open(STDIN_FILENO)) return -17;
    if (!(keyboard_options & 1)) set_break_handler(nullptr);
    pf::terminal_catch_break(true);   // Ctrl+C is the break while the keyboard reads
    pf::TerminalBackend& backend = vyn::console::console_backend();
    if (!backend.started()) {
        backend.start();
        g_kb.own_backend = true;
    }
    g_kb.pushed = g_kb.second = -1;
    g_kb.flags |= KEYBOARD_STARTED;
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(kb_exit_);
    }
    return 0;
}

int32_t kb_done_()
{
    if (!(g_kb.flags & KEYBOARD_STARTED)) return 0;
    pf::terminal_catch_break(false);
    if (g_kb.own_backend && !(console_flags & CONSOLE_SCREEN_ON)) vyn::console::console_backend().stop();
    KeyHook hook = g_kb.before_read;
    FocusHook focus = g_kb.focus;
    g_kb = KeyboardState{};
    g_kb.before_read = hook;
    g_kb.focus = focus;
    return 0;
}

int32_t plain_init_()
{
    g_kb.flags |= KEYBOARD_STARTED;
    return 0;
}
int32_t plain_read_char_() { return std::getchar(); }
int32_t plain_key_pressed_() { return (g_kb.flags & KEYBOARD_STARTED) ? 1 : 0; }
int32_t plain_poll_key_() { return 0; }
int32_t plain_read_line_(char* buffer, int size) { return read_line_stdin(buffer, size); }
int32_t nothing_() { return 0; }
int32_t nothing_int_(int) { return 0; }

const KeyboardDriver kConsoleDriver = {
    -2,           kb_init_,      kb_read_char_echo_, kb_read_char_, kb_key_pressed_,
    kb_poll_key_, kb_read_key_,  kb_read_line_,      kb_done_,      kb_unget_,
};

const KeyboardDriver kPlainDriver = {
    0,                plain_init_,      plain_read_char_, plain_read_char_, plain_key_pressed_,
    plain_poll_key_,  plain_read_char_, plain_read_line_, nothing_,         nothing_int_,
};

}  // namespace

extern "C" {

uint32_t keyboard_options = 0;

const KeyboardDriver* console_keyboard_driver(void) { return &kConsoleDriver; }
const KeyboardDriver* plain_keyboard_driver(void) { return &kPlainDriver; }

uint32_t keyboard_flags(void)
{
    sync_break_();
    return g_kb.flags;
}

void keyboard_set_mouse_aware(int on)
{
    if (on) g_kb.flags |= KEYBOARD_MOUSE_AWARE;
    else g_kb.flags &= ~KEYBOARD_MOUSE_AWARE;
}

KeyHook keyboard_set_before_read_hook(KeyHook hook)
{
    KeyHook old = g_kb.before_read;
    g_kb.before_read = hook;
    return old;
}

FocusHook keyboard_set_focus_hook(FocusHook hook)
{
    FocusHook old = g_kb.focus;
    g_kb.focus = hook;
    return old;
}

void keyboard_call_focus_hook(int)
{
    if (g_kb.focus) g_kb.focus(1);
}

BreakHandler set_break_handler(BreakHandler callback)
{
    return reinterpret_cast<BreakHandler>(
        pf::terminal_set_break_handler(reinterpret_cast<pf::BreakCallback>(callback)));
}

/*
==================
read_key_sequence

One key as its bytes: a character, or escape and the scan code; zero-terminated.
==================
*/
int32_t read_key_sequence(int32_t timeout_ms, uint8_t* buffer, int32_t size)
{
    if (!buffer || size < 3) return -1;
    uint64_t start = clock_ms();
    for (;;) {
        sync_break_();
        if (g_kb.flags & KEYBOARD_BREAK) return -23;
        if (g_kb.second >= 0) {
            buffer[0] = 27;
            buffer[1] = static_cast<uint8_t>(g_kb.second);
            buffer[2] = 0;
            g_kb.second = -1;
            return 2;
        }
        int64_t left = int64_t(timeout_ms) - int64_t(clock_ms() - start);
        InputEvent e;
        int32_t r = next_event_(left > kReadSlice ? kReadSlice : left > 0 ? int(left) : 0, e);
        if (r == -1) return -1;
        if (r == KEY_RESIZE) return 0;
        if (r == 0) {
            if (e.extended()) {
                buffer[0] = 27;
                buffer[1] = e.scan;
                buffer[2] = 0;
                return 2;
            }
            buffer[0] = e.ch;
            buffer[1] = 0;
            return 1;
        }
        if (left <= 0) return 0;
    }
}

// A key read from the terminal tells its modifiers exactly, none among them: only a sequence
// translated without a key event takes those of the events still queued (a key typed ahead
// with Ctrl or Alt would otherwise lend them to the plain keys before it).
int32_t translate_key(const uint8_t* sequence, int32_t length)
{
    uint16_t modifiers = g_kb.event_state ? g_kb.modifiers : modifier_state();
    g_kb.modifiers = 0;
    g_kb.event_state = false;
    return key_translate(sequence, length, modifiers);
}

uint16_t modifier_state(void)
{
    vyn::console::input_fill(0);
    uint16_t m = 0;
    for (int i = 0; i < vyn::console::input_count(); ++i) {
        const InputEvent& e = *vyn::console::input_at(i);
        if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::Mouse) m |= e.modifiers;
    }
    return m;
}

/*
==================
read_command_key

The key-map dispatch: no maps are made, so every event's code comes back as it is.
==================
*/
int32_t read_command_key(void)
{
    for (;;) {
        if (g_kb.before_read)
            if (int32_t key = g_kb.before_read()) return key;
        int32_t code = read_input_event();
        if (code) return code;
        wait_ms(10);
    }
}

void keyboard_note_resize(int columns, int rows)
{
    g_kb.flags |= KEYBOARD_RESIZE;
    g_kb.resize_w = columns;
    g_kb.resize_h = rows;
}

void keyboard_resize_size(int* columns, int* rows)
{
    if (columns) *columns = g_kb.resize_w;
    if (rows) *rows = g_kb.resize_h;
}

void keyboard_reset(void)
{
    if (g_kb.flags & KEYBOARD_STARTED) pf::terminal_catch_break(false);
    g_kb = KeyboardState{};
    pf::terminal_clear_break();
    pf::terminal_take_resize();
    vyn::console::input_reset();
}

}  // extern "C"
