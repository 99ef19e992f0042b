/*
 * Provides console words in two groups: calls that draw directly on the terminal device, and
 * scr_buf_ calls that change cells in the shared ConsoleState until scr_buf_flush draws them. The
 * direct calls go through console_, which sets the console up and starts the device on first use.
 * The buffer calls go through buffered_, which runs scr_buf_setup when there are no cells yet.
 * That setup also hands the word table and its declarations to the hook given to
 * console_set_module_register.
 */
#include "vyn/support/console_words.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

namespace pf = orvel::platform;

ConsoleModuleRegister g_register = nullptr;
// Set once the hook has been given the table; the release at exit and console_words_reset clear
// it.
bool                  g_registered = false;
bool                  g_exit_registered = false;
ConsoleBufWrite       g_published = nullptr;

enum { kPrintBuffer = 1024 };

pf::TerminalBackend& dev_() { return vyn::console::console_backend(); }

// The console is set up on first use; the screen words draw on the screen device, taken.
ConsoleState& console_()
{
    ConsoleState* s = console_state();
    // A width of 0 marks a state that was not set up yet.
    if (!s->width) console_setup();
    if (!dev_().started()) dev_().start();
    return *s;
}

void refresh_size_(ConsoleState& s)
{
    dev_().refresh_size();
    // The device's size is capped at 255 before the comparison, so a window of 300 columns
    // compares as 255. Callers read the size from the state after this returns, since
    // console_setup may have changed it.
    int w = std::min(dev_().width(), 255), h = std::min(dev_().height(), 255);
    if (w != s.width || h != s.height) console_setup();
}

void write_(const char* text, size_t n)
{
    dev_().write_text(std::string_view(text, n), dev_().own_screen());
}

void put_char_raw_(int32_t c)
{
    // A newline goes out as carriage return and line feed, so the cursor also returns to column 0.
    // Texts that go straight to write_ are passed on without this change.
    if (c == '\n') {
        dev_().write_text("\r\n", true);
        return;
    }
    char ch = static_cast<char>(c);
    write_(&ch, 1);
}

// Draws in another attribute and puts the previous one back; the cursor is left where the write
// ended. The low 8 bits of attr count, so 0x11E acts as 0x1E. The state's own attribute is not
// touched.
template <class Write>
void with_attr_(int32_t x, int32_t y, int32_t attr, Write write)
{
    console_();
    uint16_t previous = dev_().attribute();
    dev_().set_attribute(static_cast<uint16_t>(attr & 0xFF));
    dev_().set_cursor(x, y);
    write();
    dev_().set_attribute(previous);
}

void resize_(int columns, int rows)
{
    ConsoleState& s = console_();
    int lw, lh;
    dev_().largest(lw, lh);
    // A value below 1 or above the largest takes the largest, so 0 asks for the widest window.
    if (columns < 1 || columns > lw) columns = lw;
    if (rows < 1 || rows > lh) rows = lh;
    dev_().resize(columns, rows);
    refresh_size_(s);
    scr_clr();
}

// A cell changes only where it differs; a change marks the buffer dirty.
void store_(ConsoleState& s, size_t at, uint8_t ch, uint16_t attr)
{
    ConsoleCell& cell = s.cells[at];
    if (cell.ch == ch && cell.attribute == attr) return;
    cell.ch = ch;
    cell.attribute = attr;
    s.dirty = 1;
}

size_t place_(const ConsoleState& s, int32_t x, int32_t y)
{
    // A place off the window moves to the nearest edge: at 80 by 25, (90, 2) becomes column 79 and
    // index 79 + 80 * 2 = 239.
    x = std::clamp<int32_t>(x, 0, s.width - 1);
    y = std::clamp<int32_t>(y, 0, s.height - 1);
    return size_t(x) + size_t(s.width) * size_t(y);
}

// Texts run on into the following cells and stop at the buffer's last cell.
void store_text_(ConsoleState& s, int32_t x, int32_t y, const char* text, uint16_t attr)
{
    if (!text) return;
    // At 80 by 25 the end is 2000, so a text placed at (78, 24) starts at 1998 and at most two
    // characters are stored.
    size_t end = size_t(s.width) * s.height;
    for (size_t at = place_(s, x, y); *text && at < end; ++at, ++text)
        store_(s, at, static_cast<uint8_t>(*text), attr);
}

ConsoleState* buffered_()
{
    ConsoleState* s = console_state();
    if (!s->cells && scr_buf_setup() < 0) return nullptr;
    // The cells are tested again, so callers get either null or a buffer they can write to,
    // whatever the setup returned.
    return s->cells ? s : nullptr;
}

void release_at_exit_()
{
    console_release();
    g_registered = false;
}

void published_write_(int32_t x, int32_t y, int32_t c, int32_t attr) { scr_buf_put_char_attr(x, y, c, attr); }

// A function word carries its pointer and the value 0; a constant carries a null pointer and its
// value.
#define W(name, fn) {name, reinterpret_cast<void*>(fn), 0}
#define C(name, v) {name, nullptr, v}
// The internal names in kDeclarations must be spelt as here, since the public names are bound to
// them. The overloads of put and buf_put have separate names here because an entry holds a single
// function.
const ConsoleWord kWords[] = {
    W("x", scr_x), W("y", scr_y), W("$scr_width", scr_width), W("$scr_height", scr_height),
    W("$scr_attr", scr_attr), W("$scr_set_attr", scr_set_attr), W("$scrSetLX", scr_set_lx),
    W("$scrSetLY", scr_set_ly), W("$scr_clr", scr_clr), W("$scr_clr_to_eol", scr_clr_to_eol),
    W("clr_down", scr_clr_down), W("$scr_goto_xy", scr_goto_xy), W("$scrWrCh", scr_put_char),
    W("$scrWrStr", scr_put_text), W("$scrWrChXY", scr_put_char_at),
    W("$scrWrChXYAttr", scr_put_char_at_attr), W("$scrWrStrXY", scr_put_text_at),
    W("$scrWrStrXYAttr", scr_put_text_at_attr), W("$scr_hide_curs", scr_hide_curs),
    W("$scr_show_curs", scr_show_curs), W("$scr_flush", scr_flush),
    W("$scr_set_bright", scr_set_bright), W("$scr_set_normal", scr_set_normal),
    W("$scrBufAttr", scr_buf_attr), W("$scrBufAttrXY", scr_buf_attr_at),
    W("buf_set_attr", scr_buf_set_attr), W("buf_clr", scr_buf_clr), W("buf_flush", scr_buf_flush),
    W("$scrBufWrChXY", scr_buf_put_char), W("$scrBufWrChXYAttr", scr_buf_put_char_attr),
    W("$scrBufWrStrXY", scr_buf_put_text), W("buf_print", scr_buf_print),
    C("BLACK", 0), C("BLUE", 1), C("RED", 4), C("GRAY", 7), C("DKGRAY", 8), C("BRIGHT", 8),
};
#undef W
#undef C

// Declared first under the internal names, then under the public names as aliases.
const char kDeclarations[] =
    "extern const Byte BLACK; extern const Byte BLUE; extern const Byte RED;\n"
    "extern const Byte GRAY; extern const Byte DKGRAY; extern const Byte BRIGHT;\n"
    "extern int x(void); extern int y(void);\n"
    "extern int $scr_width(void); extern int $scr_height(void); extern int $scr_attr(void);\n"
    "extern void $scr_set_attr(int attr); extern void $scrSetLX(int lx); extern void $scrSetLY(int ly);\n"
    "extern void $scr_clr(void); extern void $scr_clr_to_eol(void);\n"
    "extern void $scr_goto_xy(int x, int y);\n"
    "extern void $scrWrCh(int c); extern void $scrWrStr(CString s);\n"
    "extern void $scrWrChXY(int x, int y, Char c); extern void $scrWrChXYAttr(int x, int y, Char c, Byte attr);\n"
    "extern void $scrWrStrXY(int x, int y, CString s); extern void $scrWrStrXYAttr(int x, int y, CString s, Byte attr);\n"
    "extern void $scr_hide_curs(void); extern void $scr_show_curs(void); extern void $scr_flush(void);\n"
    "extern void $scr_set_bright(void); extern void $scr_set_normal(void);\n"
    "extern int $scrBufAttr(void); extern int $scrBufAttrXY(int x, int y);\n"
    "extern void buf_set_attr(int attr); extern void buf_clr(void); extern void buf_flush(void);\n"
    "extern void $scrBufWrChXY(int x, int y, Char c); extern void $scrBufWrChXYAttr(int x, int y, Char c, Byte attr);\n"
    "extern void $scrBufWrStrXY(int x, int y, CString s);\n"
    "extern void buf_print(int x, int y, CString s, ...);\n"
    "extern int width(void) new $scr_width; extern int height(void) new $scr_height;\n"
    "extern int attr(void) new $scr_attr; extern void set_attr(int attr) new $scr_set_attr;\n"
    "extern void set_lx(int lx) new $scrSetLX; extern void set_width(int lx) new $scrSetLX;\n"
    "extern void set_ly(int ly) new $scrSetLY; extern void set_height(int ly) new $scrSetLY;\n"
    "extern void clr(void) new $scr_clr; extern void clr_to_eol(void) new $scr_clr_to_eol;\n"
    "extern void goto_xy(int x, int y) new $scr_goto_xy;\n"
    "extern void put(int c) new $scrWrCh; extern void put(CString s) new $scrWrStr;\n"
    "extern void put(int x, int y, Char c) new $scrWrChXY;\n"
    "extern void put(int x, int y, Char c, Byte attr) new $scrWrChXYAttr;\n"
    "extern void put(int x, int y, CString s) new $scrWrStrXY;\n"
    "extern void put(int x, int y, CString s, Byte attr) new $scrWrStrXYAttr;\n"
    "extern void hide_curs(void) new $scr_hide_curs; extern void show_curs(void) new $scr_show_curs;\n"
    "extern void flush(void) new $scr_flush;\n"
    "extern void set_bright(void) new $scr_set_bright; extern void set_normal(void) new $scr_set_normal;\n"
    "extern int buf_attr(void) new $scrBufAttr; extern int buf_attr(int x, int y) new $scrBufAttrXY;\n"
    "extern void buf_put(int x, int y, Char c) new $scrBufWrChXY;\n"
    "extern void buf_put(int x, int y, Char c, Byte attr) new $scrBufWrChXYAttr;\n"
    "extern void buf_put(int x, int y, CString s) new $scrBufWrStrXY;\n";

}  // namespace

extern "C" {

int32_t scr_x(void) { console_(); return dev_().cursor_x(); }
int32_t scr_y(void) { console_(); return dev_().cursor_y(); }

int32_t scr_width(void)
{
    ConsoleState& s = console_();
    // The window may have been resized since the last call, so the size is checked before it is
    // given.
    refresh_size_(s);
    return s.width;
}

int32_t scr_height(void)
{
    ConsoleState& s = console_();
    refresh_size_(s);
    return s.height;
}

int32_t scr_attr(void) { console_(); return dev_().attribute(); }

void scr_set_attr(int32_t attr)
{
    ConsoleState& s = console_();
    dev_().set_attribute(static_cast<uint16_t>(attr));
    // The state's copy is the attribute the buffer calls use, so this word changes both, while
    // scr_buf_set_attr leaves the device's alone.
    s.attribute = static_cast<uint16_t>(attr);
}

// Sets bit 0x08 and keeps the rest: 0x07 becomes 0x0F.
void scr_set_bright(void) { scr_set_attr(scr_attr() | 0x08); }
// Clears bits 0x08 and 0x80, so 0x9F becomes 0x17.
void scr_set_normal(void) { scr_set_attr(scr_attr() & 0xFF77); }

// The height is passed on as it stands. The resize also clears the screen and sends the cursor to
// the top left.
void scr_set_lx(int32_t lx) { resize_(lx, console_().height); }
void scr_set_ly(int32_t ly) { resize_(console_().width, ly); }

void scr_clr(void)
{
    console_();
    pf::TerminalBackend& dev = dev_();
    // Uses the device's own size, not the state's, so columns past the cap of 255 are cleared too.
    dev.fill(0, 0, dev.width() * dev.height(), pf::TerminalCell{' ', dev.attribute()}, false);
    dev.set_cursor(0, 0);
}

void scr_clr_to_eol(void)
{
    ConsoleState& s = console_();
    pf::TerminalBackend& dev = dev_();
    int y = dev.cursor_y(), x = dev.cursor_x();
    pf::TerminalCell blank{' ', dev.attribute()};
    // The loop carries x to the width and the cursor is then set there, not back where it was. A
    // caller that needs the old column must save it, as scr_clr_down does.
    for (; x < s.width; ++x) dev.write_cells(x, y, &blank, 1);
    dev.set_cursor(x, y);
}

void scr_clr_down(void)
{
    ConsoleState& s = console_();
    pf::TerminalBackend& dev = dev_();
    int x = dev.cursor_x(), y = dev.cursor_y();
    scr_clr_to_eol();
    for (int row = y + 1; row < s.height; ++row) {
        // scr_clr_to_eol starts at the cursor, so the cursor goes to column 0 of the row first.
        dev.set_cursor(0, row);
        scr_clr_to_eol();
    }
    dev.set_cursor(x, y);
}

void scr_goto_xy(int32_t x, int32_t y)
{
    console_();
    dev_().set_cursor(x, y);
}

void scr_put_char(int32_t c)
{
    console_();
    put_char_raw_(c);
}

void scr_put_text(const char* s)
{
    console_();
    if (s) write_(s, std::strlen(s));
}

void scr_put_char_at(int32_t x, int32_t y, int32_t c)
{
    scr_goto_xy(x, y);
    put_char_raw_(c);
}

void scr_put_char_at_attr(int32_t x, int32_t y, int32_t c, int32_t attr)
{
    with_attr_(x, y, attr, [&] { put_char_raw_(c); });
}

void scr_put_text_at(int32_t x, int32_t y, const char* s)
{
    scr_goto_xy(x, y);
    // With a null text the cursor has still moved.
    if (s) write_(s, std::strlen(s));
}

void scr_put_text_at_attr(int32_t x, int32_t y, const char* s, int32_t attr)
{
    with_attr_(x, y, attr, [&] { if (s) write_(s, std::strlen(s)); });
}

void scr_hide_curs(void)
{
    console_();
    // The screen driver's cursor_state_ also counts size 100 as hidden, so both ways of hiding
    // agree.
    dev_().set_cursor_shape(false, 100);
}

void scr_show_curs(void)
{
    console_();
    dev_().set_cursor_shape(true, 25);
}

// The direct words hold nothing back here, so there is nothing to send.
void scr_flush(void) {}

int32_t scr_buf_setup(void)
{
    ConsoleState* s = console_state();
    if (s->cells) return 0;
    console_();
    // console_ should have made the cells; if there are none, a memory error is raised, and the
    // error code is returned whatever the answer to it was.
    if (!s->cells) {
        if (rx_raise(RX_ERR_MEMORY) == RX_ANSWER_DEBUG) rx_debug_break();
        return RX_ERR_MEMORY;
    }
    g_published = published_write_;
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(release_at_exit_);
    }
    if (!g_registered && g_register) {
        g_registered = true;
        int32_t count = 0;
        const ConsoleWord* table = console_word_table(&count);
        g_register(table, count, kDeclarations);
    }
    return 0;
}

int32_t scr_buf_attr(void)
{
    ConsoleState* s = buffered_();
    return s ? s->attribute : 0;
}

int32_t scr_buf_attr_at(int32_t x, int32_t y)
{
    ConsoleState* s = buffered_();
    // Unlike the writes, which move to the nearest cell, a place outside the window answers 0, the
    // same as a missing buffer.
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    return s->cells[size_t(x) + size_t(s->width) * size_t(y)].attribute;
}

void scr_buf_set_attr(int32_t attr)
{
    if (ConsoleState* s = buffered_()) s->attribute = static_cast<uint16_t>(attr);
}

void scr_buf_clr(void)
{
    ConsoleState* s = buffered_();
    if (!s) return;
    std::fill_n(s->cells, size_t(s->width) * s->height, ConsoleCell{' ', s->attribute});
    // Marked without comparing cells, so the next flush redraws even a buffer that was blank
    // already.
    s->dirty = 1;
}

void scr_buf_put_char(int32_t x, int32_t y, int32_t c)
{
    if (ConsoleState* s = buffered_()) store_(*s, place_(*s, x, y), static_cast<uint8_t>(c), s->attribute);
}

void scr_buf_put_char_attr(int32_t x, int32_t y, int32_t c, int32_t attr)
{
    if (ConsoleState* s = buffered_())
        store_(*s, place_(*s, x, y), static_cast<uint8_t>(c), static_cast<uint16_t>(attr & 0xFF));
}

void scr_buf_put_text(int32_t x, int32_t y, const char* text)
{
    if (ConsoleState* s = buffered_()) store_text_(*s, x, y, text, s->attribute);
}

void scr_buf_print(int32_t x, int32_t y, const char* format, const void* args)
{
    ConsoleState* s = buffered_();
    if (!s || !format) return;
    char text[kPrintBuffer];
    // Keeps the text a valid empty string if the format puts out nothing. The sink gets the end of
    // the array as its limit.
    text[0] = 0;
    RxTextSink sink{text, text + sizeof text, 0};
    rx_vformat(&sink, rx_buffer_putc, format, 0, args);
    store_text_(*s, x, y, text, s->attribute);
}

void scr_buf_flush(void)
{
    ConsoleState* s = buffered_();
    // An unchanged buffer costs nothing, while a single changed cell redraws the whole buffer, row
    // by row.
    if (!s || !s->dirty) return;
    ScreenDriver* screen = screen_driver();
    // The cursor is hidden before drawing and is not shown again here; that is left to the caller.
    if (screen->hide_cursor) screen->hide_cursor();
    pf::TerminalBackend& dev = dev_();
    // The rows are handed over through a cast, so both cell types must agree in layout as well as
    // in size. The assertion covers the size.
    static_assert(sizeof(ConsoleCell) == sizeof(pf::TerminalCell));
    for (int row = 0; row < s->height; ++row)
        dev.write_cells(0, row, reinterpret_cast<const pf::TerminalCell*>(s->cells + size_t(row) * s->width),
                        s->width);
    s->dirty = 0;
}

const ConsoleWord* console_word_table(int32_t* count)
{
    // The count pointer may be null when just the table is wanted.
    if (count) *count = static_cast<int32_t>(std::size(kWords));
    return kWords;
}

const char* console_declarations(void) { return kDeclarations; }

// The hook must be set before the buffer is first made: scr_buf_setup returns at once when cells
// exist and does not reach the registration.
void console_set_module_register(ConsoleModuleRegister hook) { g_register = hook; }

// Null until scr_buf_setup has made a buffer, and again after console_words_reset.
ConsoleBufWrite console_published_buf_write(void) { return g_published; }

// The hook itself and the exit registration stay, so a later setup that makes new cells can
// register the words again.
void console_words_reset(void)
{
    g_registered = false;
    g_published = nullptr;
}

}  // extern "C"
