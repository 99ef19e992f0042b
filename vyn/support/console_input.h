// The one input reader of the console: raw bytes of the terminal (or of a memory screen) become
// key, mouse, resize and focus events in one queue, which the keyboard and mouse drivers share.
#pragma once

#include <cstdint>

namespace vyn::console {

// One input event, in the form of a console input record.
struct InputEvent {
    enum Kind : uint8_t { KeyDown, Mouse, Resize, Focus };
    Kind     kind = KeyDown;
    uint8_t  ch = 0;          // key: the character (code page 866), 0 for an extended key
    uint8_t  lead = 0;        // key: the pair's first byte for an extended key (0 or 0xE0)
    uint8_t  scan = 0;        // key: the pair's second byte
    uint16_t modifiers = 0;   // key and mouse: the modifier bits of the event
    uint8_t  buttons = 0;     // mouse: 0x01 left, 0x02 right, 0x04 middle, held after the event
    uint8_t  mouse_flags = 0; // mouse: MOUSE_MOVED, MOUSE_WHEELED
    int16_t  wheel = 0;       // mouse: +120 away from the user, -120 towards
    int16_t  x = 0;           // mouse: cell; resize: columns; focus: 1 gained, 0 lost
    int16_t  y = 0;           // mouse: cell; resize: rows
    bool extended() const { return kind == KeyDown && ch == 0; }
};

enum : uint8_t { MOUSE_MOVED = 0x1, MOUSE_WHEELED = 0x4 };

// Reads what the backend has (waiting up to timeout_ms for the first byte; 0 does not wait) and
// queues its events; a pending window-size change queues a resize event first. Gives the events
// queued now, -1 at the end of input.
int  input_fill(int timeout_ms);
// The queue: the oldest event first.
int         input_count();
InputEvent* input_at(int index);
void        input_erase(int index);
void        input_push_back(const InputEvent& event);   // puts an event at the end again
void        input_push_front(const InputEvent& event);  // makes an event the next one
void        input_reset();                              // empties the queue and the decoder

// Decodes bytes as if the backend gave them (tests, and input_fill itself).
void input_decode(const uint8_t* bytes, int count);

}  // namespace vyn::console
