/*
 * Turns the bytes a terminal sends into key, mouse, focus and resize events. input_fill reads from
 * the current backend and passes the bytes to input_decode, which appends them to g_pending;
 * parse_ then cuts one key or report at a time off the front and queues its event in g_queue.
 * Throughout the parsers a result of 0 means that the sequence is incomplete and its bytes must
 * stay. The state is global and has no lock.
 */
#include "vyn/support/console_input.h"

#include "platform/terminal_signals.h"
#include "vyn/support/console_backend.h"
#include "vyn/support/console_keys.h"

#include <deque>
#include <string>
#include <vector>

namespace vyn::console {

namespace {

namespace pf = orvel::platform;

std::deque<InputEvent> g_queue;
std::string            g_pending;            // bytes of a sequence not yet complete
uint8_t                g_held = 0;           // mouse buttons held, as the reports tell
// No cell has the place -1, so the first mouse report after a reset counts as a move.
int                    g_last_x = -1, g_last_y = -1;

constexpr int kEscapeWaitMs = 50;

void push_(const InputEvent& e) { g_queue.push_back(e); }

void push_key_(Key key, uint16_t modifiers)
{
    InputEvent e;
    if (!bios_key_pair(key, modifiers, e.lead, e.scan)) {
        if (key != Key::Tab) return;   // a key the BIOS has no pair for is dropped
        e.ch = 9;
    }
    e.modifiers = modifiers;
    push_(e);
}

void push_char_(uint8_t ch, uint16_t modifiers)
{
    // A zero byte queues nothing, though parse_one_ still counts it as used.
    if (ch == 0) return;
    InputEvent e;
    // Control characters other than Backspace, Tab, Enter and Escape are typed with Ctrl.
    if (ch < 32 && ch != 8 && ch != 9 && ch != 13 && ch != 27) modifiers |= KEY_LEFT_CTRL;
    // With Alt held, a capital letter is the only sign that Shift was down too.
    if ((modifiers & KEY_ANY_ALT) && ch >= 'A' && ch <= 'Z') modifiers |= KEY_SHIFT;
    // Alt and a character key give the character with the Alt bit; Ctrl and Alt together give
    // no character, so such a key arrives as its BIOS pair.
    if ((modifiers & KEY_ANY_ALT) && (modifiers & KEY_ANY_CTRL) && ch >= 1 && ch <= 26) {
        // Undoes the Ctrl mapping: ESC followed by byte 3 arrives here with Alt and Ctrl set, and
        // 'a' + 3 - 1 gives 'c'. Without a pair for the letter, the control byte itself is queued
        // below.
        auto key = static_cast<uint8_t>('a' + ch - 1);
        if (bios_alt_pair(key, e.scan)) {
            e.modifiers = modifiers;
            push_(e);
            return;
        }
    }
    e.ch = ch;
    e.modifiers = modifiers;
    push_(e);
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint16_t modifiers_of_(int parameter)
{
    // Parameters 0 and 1 mean no modifier; 6 gives bits 5, which is Shift and Ctrl.
    int bits = parameter > 1 ? parameter - 1 : 0;
    uint16_t m = 0;
    if (bits & 1) m |= KEY_SHIFT;
    if (bits & (2 | 8)) m |= KEY_LEFT_ALT;
    if (bits & 4) m |= KEY_LEFT_CTRL;
    return m;
}

bool letter_key_(uint8_t final, Key& key)
{
    switch (final) {
    case 'A': key = Key::Up; return true;
    case 'B': key = Key::Down; return true;
    case 'C': key = Key::Right; return true;
    case 'D': key = Key::Left; return true;
    case 'H': key = Key::Home; return true;
    case 'F': key = Key::End; return true;
    case 'E': key = Key::Centre; return true;
    case 'P': case 'Q': case 'R': case 'S':
        // Relies on F1 to F4 being consecutive in Key: 'R' is two past 'P' and gives F3.
        key = static_cast<Key>(static_cast<uint8_t>(Key::F1) + final - 'P');
        return true;
    default: return false;
    }
}

bool tilde_key_(int n, Key& key)
{
    switch (n) {
    case 1: case 7: key = Key::Home; return true;
    case 2: key = Key::Insert; return true;
    case 3: key = Key::Delete; return true;
    case 4: case 8: key = Key::End; return true;
    case 5: key = Key::PageUp; return true;
    case 6: key = Key::PageDown; return true;
    case 23: key = Key::F11; return true;
    case 24: key = Key::F12; return true;
    default: break;
    }
    // The numbers skip 16, so the position in the table counts, not the number: 15 is F5 and 17 is
    // F6.
    static const int kF[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (int i = 0; i < 10; ++i)
        if (kF[i] == n) {
            key = static_cast<Key>(static_cast<uint8_t>(Key::F1) + i);
            return true;
        }
    return false;
}

void push_mouse_(int b, int x, int y, bool press)
{
    InputEvent e;
    e.kind = InputEvent::Mouse;
    // Reports count columns and rows from 1, events from 0.
    e.x = static_cast<int16_t>(x - 1);
    e.y = static_cast<int16_t>(y - 1);
    if (b & 4) e.modifiers |= KEY_SHIFT;
    if (b & 8) e.modifiers |= KEY_LEFT_ALT;
    if (b & 16) e.modifiers |= KEY_LEFT_CTRL;
    // Indexed by the low two bits of the report: left, middle, right, and 3 for no button.
    static const uint8_t kBit[] = {0x01, 0x04, 0x02, 0};
    uint8_t bit = kBit[b & 3];
    // Tested before motion and presses, since a wheel report must not change g_held; 64 turns up
    // (120), 65 down (-120).
    if (b & 64) {
        e.mouse_flags = MOUSE_WHEELED;
        e.wheel = (b & 1) ? -120 : 120;
    } else if (b & 32) {
        e.mouse_flags = MOUSE_MOVED;
    } else if (press) {
        g_held |= bit;
    } else {
        g_held &= static_cast<uint8_t>(~bit);
    }
    // A report at a new place also moved the mouse there.
    if (e.x != g_last_x || e.y != g_last_y) e.mouse_flags |= MOUSE_MOVED;
    g_last_x = e.x;
    g_last_y = e.y;
    e.buttons = g_held;
    push_(e);
}

// Control sequence after ESC [: gives the bytes used, 0 when incomplete.
size_t parse_csi_(const std::string& s)
{
    size_t i = 2;
    if (i < s.size() && s[i] == '[') {   // the Linux console's F1-F5: ESC [ [ A ... E
        if (i + 1 >= s.size()) return 0;
        uint8_t f = static_cast<uint8_t>(s[i + 1]);
        if (f >= 'A' && f <= 'E') push_key_(static_cast<Key>(static_cast<uint8_t>(Key::F1) + f - 'A'), 0);
        return i + 2;
    }
    bool mouse = i < s.size() && s[i] == '<';
    if (mouse) ++i;
    // Starts with one zero, so params[0] exists even when the sequence has no digits. ESC [ 1 ; 5
    // A ends with {1, 5}, and the 5 makes it Ctrl with Up.
    std::vector<int> params(1, 0);
    for (; i < s.size(); ++i) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c >= '0' && c <= '9') params.back() = params.back() * 10 + (c - '0');
        else if (c == ';') params.push_back(0);
        else if (c >= 0x20 && c <= 0x3F) continue;
        else break;
    }
    // The bytes ran out before a final one; nothing was queued yet, so the whole sequence can be
    // parsed again later.
    if (i >= s.size()) return 0;
    auto final = static_cast<uint8_t>(s[i]);
    uint16_t modifiers = modifiers_of_(params.size() > 1 ? params[1] : 1);
    Key key;
    if (mouse) {
        // ESC [ < 0 ; 5 ; 3 M is a left press at column 4, row 2 of the event; the same with a
        // small m is its release.
        if ((final == 'M' || final == 'm') && params.size() >= 3)
            push_mouse_(params[0], params[1], params[2], final == 'M');
    } else if (final == '~') {
        if (tilde_key_(params[0], key)) push_key_(key, modifiers);
    } else if (final == 'Z') {
        push_key_(Key::Tab, modifiers | KEY_SHIFT);
    } else if (final == 'I' || final == 'O') {
        InputEvent e;
        e.kind = InputEvent::Focus;
        // 1 when the terminal gained the focus, 0 when it lost it.
        e.x = final == 'I';
        push_(e);
    } else if (letter_key_(final, key)) {
        push_key_(key, modifiers);
    }
    // A sequence with an unknown final byte is used up too, else its tail would arrive as typed
    // characters.
    return i + 1;
}

// One UTF-8 character: its length (0 incomplete) and its code page 866 byte (-1 none).
size_t utf8_char_(const std::string& s, size_t at, int& ch)
{
    auto b = static_cast<uint8_t>(s[at]);
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    ch = -1;
    if (len == 1) return 1;   // a stray continuation byte
    if (at + len > s.size()) return 0;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
    uint32_t code = b & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<uint8_t>(s[at + k]);
        // ch is still -1, and the byte that broke the sequence is left to be parsed on its own.
        if ((c & 0xC0) != 0x80) return k;   // broken: skip what was read
        code = (code << 6) | (c & 0x3F);
    }
    ch = pf::code_page_866_from_unicode(code);
    return len;
}

// One key or report from the front of the pending bytes: the bytes used, 0 when incomplete.
// final: no more bytes will come for it (a lone ESC is then the Escape key).
size_t parse_one_(const std::string& s, bool final)
{
    // The caller must pass at least one byte. With final set the result is never 0, which lets
    // parse_ empty g_pending.
    auto b = static_cast<uint8_t>(s[0]);
    if (b == 27) {
        if (s.size() == 1) {
            if (!final) return 0;
            push_char_(27, 0);
            return 1;
        }
        auto next = static_cast<uint8_t>(s[1]);
        if (next == '[') {
            size_t used = parse_csi_(s);
            return used || !final ? used : s.size();
        }
        if (next == 'O') {
            if (s.size() < 3) return final ? s.size() : 0;
            Key key;
            auto f = static_cast<uint8_t>(s[2]);
            if (f == 'M') push_char_(13, 0);
            else if (letter_key_(f, key)) push_key_(key, 0);
            return 3;
        }
        // Only the first ESC is taken as the Escape key; the second may open a sequence of its
        // own.
        if (next == 27) {
            push_char_(27, 0);
            return 1;
        }
        // ESC before a character is how the terminal sends Alt with it; the character may be
        // several UTF-8 bytes long.
        int ch = next;
        size_t len = next >= 0x80 ? utf8_char_(s, 1, ch) : 1;
        if (!len) return final ? s.size() : 0;
        if (ch >= 0) push_char_(static_cast<uint8_t>(ch), KEY_LEFT_ALT);
        return 1 + len;
    }
    if (b >= 0x80) {
        int ch;
        size_t len = utf8_char_(s, 0, ch);
        if (!len) return final ? s.size() : 0;
        if (ch >= 0) push_char_(static_cast<uint8_t>(ch), 0);
        return len;
    }
    push_char_(b, 0);
    return 1;
}

void parse_(bool final)
{
    while (!g_pending.empty()) {
        size_t used = parse_one_(g_pending, final);
        if (!used) return;
        g_pending.erase(0, used);
    }
}

}  // namespace

void input_decode(const uint8_t* bytes, int count)
{
    g_pending.append(reinterpret_cast<const char*>(bytes), size_t(count > 0 ? count : 0));
    // Not final: an unfinished sequence waits in g_pending for the next call or for input_fill to
    // end it.
    parse_(false);
}

int input_fill(int timeout_ms)
{
    pf::TerminalBackend& backend = console_backend();
    if (pf::terminal_take_repaint()) backend.repaint();
    if (pf::terminal_take_resize()) {
        backend.refresh_size();
        InputEvent e;
        e.kind = InputEvent::Resize;
        e.x = static_cast<int16_t>(backend.width());
        e.y = static_cast<int16_t>(backend.height());
        push_(e);
    }
    // With events already queued, the resize above included, the read must not wait.
    size_t before = g_queue.size();
    uint8_t buf[256];
    int n = backend.read_input(buf, sizeof buf, before ? 0 : timeout_ms);
    if (n > 0) input_decode(buf, n);
    // A sequence cut short: what follows comes within moments, else it ends (a lone ESC).
    while (!g_pending.empty()) {
        int more = backend.read_input(buf, sizeof buf, kEscapeWaitMs);
        if (more <= 0) {
            // Nothing more came in time, so this pass uses up all the pending bytes and a lone ESC
            // becomes the Escape key.
            parse_(true);
            break;
        }
        input_decode(buf, more);
    }
    // Events still queued hide a failed read, so the caller can take them first. Otherwise the
    // result is the whole queue's length, not just what this call added.
    if (n < 0 && g_queue.empty()) return -1;
    return static_cast<int>(g_queue.size());
}

int         input_count() { return static_cast<int>(g_queue.size()); }
// The index is not checked: it must be from 0 to input_count() - 1. The pointer goes stale once
// its event is erased or the queue is reset.
InputEvent* input_at(int index) { return &g_queue[size_t(index)]; }
void        input_erase(int index) { g_queue.erase(g_queue.begin() + index); }
void        input_push_back(const InputEvent& event) { g_queue.push_back(event); }
void        input_push_front(const InputEvent& event) { g_queue.push_front(event); }

// Held buttons and half a sequence belong to the device that sent them, so they go along with the
// queue when the backend changes.
void input_reset()
{
    g_queue.clear();
    g_pending.clear();
    g_held = 0;
    g_last_x = g_last_y = -1;
}

}  // namespace vyn::console
