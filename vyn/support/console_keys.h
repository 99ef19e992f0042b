// Key codes: the PC BIOS key pairs a terminal's keys stand for, and the table that turns a pair
// into the system's 16-bit key code (modifiers in the high bits).
#pragma once

#include <cstdint>

extern "C" {

// Modifier bits (the BIOS extended shift-state layout).
enum : uint16_t {
    KEY_RIGHT_ALT   = 0x0808,
    KEY_LEFT_ALT    = 0x0208,
    KEY_RIGHT_CTRL  = 0x0404,
    KEY_LEFT_CTRL   = 0x0104,
    KEY_SHIFT       = 0x2000,
    KEY_NUM_LOCK    = 0x0020,
    KEY_SCROLL_LOCK = 0x0010,
    KEY_CAPS_LOCK   = 0x0040,
    KEY_ANY_ALT     = 0x0008,
    KEY_ANY_CTRL    = 0x0004,
};

// Key codes of the translation: extended keys 0x100 + n; Alt adds 0x200, Ctrl 0x400, Shift 0x800.
enum : int32_t {
    KEY_HOME = 0x101, KEY_INSERT = 0x102, KEY_DELETE = 0x103, KEY_END = 0x104,
    KEY_PAGE_UP = 0x105, KEY_PAGE_DOWN = 0x106, KEY_UP = 0x107, KEY_DOWN = 0x108,
    KEY_RIGHT = 0x109, KEY_LEFT = 0x10A, KEY_CENTRE = 0x10B, KEY_F1 = 0x116,
    KEY_ALT = 0x200, KEY_CTRL = 0x400, KEY_SHIFT_CODE = 0x800,
    KEY_RESIZE = 0x8119,
    KEY_BREAK = 0x403,
};

// The key code of a scan code in the key-sequence table (escape, scan code), 0 when none.
int32_t key_table_code(uint8_t scan);

// A key sequence (one character, or escape and a scan code) with the modifiers of its event.
int32_t key_translate(const uint8_t* sequence, int length, uint16_t modifiers);

}  // extern "C"

namespace vyn::console {

// The keys of a terminal that have no character, by their base scan code.
enum class Key : uint8_t {
    F1 = 0x3B, F10 = 0x44, F11 = 0x57, F12 = 0x58,
    Home = 0x47, Up = 0x48, PageUp = 0x49, Centre = 0x4C, Left = 0x4B, Right = 0x4D,
    End = 0x4F, Down = 0x50, PageDown = 0x51, Insert = 0x52, Delete = 0x53, Tab = 0x0F,
};

// The pair the BIOS keyboard service gives for a key and modifiers (Alt before Ctrl before Shift):
// lead 0, or 0xE0 for the grey keys, and the second byte. False when the BIOS has none.
bool bios_key_pair(Key key, uint16_t modifiers, uint8_t& lead, uint8_t& second);
// The pair of Alt and a character key (letters, digits and the punctuation of the main block,
// Backspace, Tab, Enter, Escape); false for other characters.
bool bios_alt_pair(uint8_t ch, uint8_t& second);

}  // namespace vyn::console
