/*
 * Fills two ScreenDriver tables: one that draws on the terminal device and a plain one that writes
 * to standard output. Console printing gathers characters as cells in g_s.line and flush_ draws
 * them at g_s.x, g_s.y, while the direct writes flush first and then go to the device, which keeps
 * the output in order. Drawing calls start the device on first use through ensure_, and sc_done_
 * stops it and clears the state. The driver keeps its own cursor position beside the device's, so
 * calls that draw elsewhere put the device's cursor back with place_cursor_.
 */
#include "vyn/support/console_screen.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/rx_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

namespace pf = orvel::platform;
using Cell = pf::TerminalCell;

// Console driver state. Invariant while started: 0 <= y < height; 0 <= x <= width (x reaches the
// width after a flush that fills the row; the device's cursor then stays on the last column);
// count <= SCREEN_LINE_CELLS.
struct ScreenState {
    uint32_t flags = 0;
    int      x = 0, y = 0;
    int      width = 0, height = 0;
    uint16_t attribute = 7;
    uint16_t fill = ' ';
    int      largest_w = 0, largest_h = 0;
    Cell     line[SCREEN_LINE_CELLS];
    // Cells waiting to be drawn from column x on. x moves when they are flushed, so the next
    // character belongs to column x + count.
    int      count = 0;
};
ScreenState g_s;
bool        g_exit_registered = false;

pf::TerminalBackend& dev_() { return vyn::console::console_backend(); }

int32_t sc_init_();
int32_t sc_done_();

void ensure_() { if (!(g_s.flags & SCREEN_STARTED)) sc_init_(); }

void place_cursor_()
{
    dev_().set_cursor(std::min(g_s.x, g_s.width - 1), g_s.y);
}

// x stops at the width: with width 80, x at 78 and 5 cells waiting it ends at 80, not 83. The
// cursor is placed even when nothing was waiting.
void flush_()
{
    if (g_s.count > 0) {
        dev_().write_cells(g_s.x, g_s.y, g_s.line, g_s.count);
        g_s.x = std::min(g_s.x + g_s.count, g_s.width);
        g_s.count = 0;
    }
    g_s.y = std::clamp(g_s.y, 0, g_s.height - 1);
    place_cursor_();
}

void put_buffered_(int ch, bool print)
{
    Cell cell{static_cast<uint16_t>(ch & 0xFF), g_s.attribute};
    switch (ch) {
    case '\b':
        // Takes back a waiting cell; what is already drawn stays.
        if (g_s.count > 0) --g_s.count;
        return;
    case '\n':
        // Pads the rest of the row with fill cells. The column is counted apart from x and count,
        // because a flush in mid-row changes both: at width 300 an empty row goes out as 256 cells
        // and then 44.
        for (int column = g_s.x + g_s.count; column < g_s.width; ++column) {
            if (g_s.count >= SCREEN_LINE_CELLS) flush_();
            g_s.line[g_s.count++] = Cell{g_s.fill, g_s.attribute};
        }
        flush_();
        g_s.x = 0;
        // On the last row without scrolling, y stays and the next text overwrites that row from
        // column 0. Characters from sc_put_char_buffered_ do not scroll here, as they pass print
        // as false.
        if (g_s.y + 1 < g_s.height) {
            ++g_s.y;
        } else if (print && (console_flags & CONSOLE_AUTOSCROLL)) {
            dev_().scroll(0, 0, g_s.width, g_s.height, 1, Cell{g_s.fill, g_s.attribute});
        }
        place_cursor_();
        return;
    case '\r':
        g_s.count = 0;
        g_s.x = 0;
        return;
    default:
        if (g_s.count >= SCREEN_LINE_CELLS) flush_();
        g_s.line[g_s.count++] = cell;
    }
}

void print_putc_(void*, int ch) { put_buffered_(ch, true); }

int32_t sc_vprint_(const char* format, va_list arguments)
{
    ensure_();
    rx_format_set_column(g_s.x);
    int n = rx_vformat(&g_s, print_putc_, format, 0, RX_VA_WORDS(arguments));
    // Draws the text before returning, together with cells that earlier sc_put_char_buffered_
    // calls left waiting.
    flush_();
    return n;
}

int32_t sc_print_(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int32_t n = sc_vprint_(format, ap);
    va_end(ap);
    return n;
}

int32_t sc_flush_()
{
    ensure_();
    flush_();
    return 0;
}

int32_t sc_put_char_buffered_(int ch)
{
    ensure_();
    put_buffered_(ch, false);
    return ch;
}

int32_t sc_put_char_(int ch)
{
    ensure_();
    flush_();
    pf::TerminalBackend& dev = dev_();
    dev.set_attribute(g_s.attribute);
    // x can equal the width after a full row; at width 80 a backspace then goes from 80 to 79 and
    // blanks the last column.
    if (ch == '\b' && g_s.x > 0) {
        --g_s.x;
        dev.set_cursor(g_s.x, g_s.y);
        dev.write_text(" ", true);
        dev.set_cursor(g_s.x, g_s.y);
        return ch;
    }
    dev.set_cursor(std::min(g_s.x, g_s.width - 1), g_s.y);
    char c = static_cast<char>(ch);
    dev.write_text(std::string_view(&c, 1), true);
    // The position is tracked here rather than read back: a newline on the last row leaves y
    // there, and a character in the last column leaves x at the width.
    if (ch == '\n') {
        g_s.x = 0;
        g_s.y = std::min(g_s.y + 1, g_s.height - 1);
    } else if (ch == '\r') {
        g_s.x = 0;
    } else {
        g_s.x = std::min(g_s.x + 1, g_s.width);
    }
    return ch;
}

int32_t sc_write_string_(const char* text)
{
    ensure_();
    flush_();
    pf::TerminalBackend& dev = dev_();
    dev.set_attribute(g_s.attribute);
    dev.write_text(text ? text : "", true);
    // The text may wrap or hold control characters, so the position is taken from the device, and
    // the size along with it.
    g_s.x = dev.cursor_x();
    g_s.y = dev.cursor_y();
    g_s.width = dev.width();
    g_s.height = dev.height();
    return 0;
}

// Waiting cells are not counted, and the answer can equal the width after a full row.
int32_t sc_cursor_x_() { ensure_(); return g_s.x; }
int32_t sc_cursor_y_() { ensure_(); return g_s.y; }
int32_t sc_width_() { ensure_(); return g_s.width; }
int32_t sc_height_() { ensure_(); return g_s.height; }

int32_t sc_goto_xy_(int x, int y)
{
    ensure_();
    // The waiting cells belong to the old position, so they are drawn before x and y change.
    flush_();
    g_s.x = std::clamp(x, 0, g_s.width - 1);
    g_s.y = std::clamp(y, 0, g_s.height - 1);
    place_cursor_();
    return 0;
}

int32_t sc_clear_()
{
    ensure_();
    // Waiting cells are dropped, since the fill would wipe them anyway.
    g_s.count = 0;
    dev_().fill(0, 0, g_s.width * g_s.height, Cell{g_s.fill, g_s.attribute}, false);
    g_s.x = g_s.y = 0;
    place_cursor_();
    return 0;
}

int32_t sc_clear_to_eol_()
{
    ensure_();
    flush_();
    // After a full row x equals the width and nothing is left to clear.
    if (g_s.x < g_s.width) dev_().fill(g_s.x, g_s.y, g_s.width - g_s.x, Cell{g_s.fill, g_s.attribute}, false);
    place_cursor_();
    return 0;
}

// Draws without flushing the waiting cells or moving x and y, so buffered printing goes on where
// it was. A place outside the window moves to the nearest edge.
int32_t sc_put_char_at_(int x, int y, int ch)
{
    ensure_();
    Cell cell{static_cast<uint16_t>(ch & 0xFF), g_s.attribute};
    dev_().write_cells(std::clamp(x, 0, g_s.width - 1), std::clamp(y, 0, g_s.height - 1), &cell, 1);
    place_cursor_();
    return 0;
}

int32_t sc_write_string_at_(int x, int y, const char* text)
{
    ensure_();
    if (!text) return 0;
    Cell cells[SCREEN_LINE_CELLS];
    int n = 0;
    // Text beyond 256 cells is cut. The cast to uint8_t keeps a char above 0x7F from being
    // sign-extended into the 16-bit cell.
    for (; text[n] && n < SCREEN_LINE_CELLS; ++n)
        cells[n] = Cell{static_cast<uint8_t>(text[n]), g_s.attribute};
    dev_().write_cells(std::clamp(x, 0, g_s.width - 1), std::clamp(y, 0, g_s.height - 1), cells, n);
    place_cursor_();
    return 0;
}

int32_t sc_attribute_() { ensure_(); return g_s.attribute; }

// Cells already waiting keep the attribute they were built with, so a colour change needs no
// flush.
int32_t sc_set_attribute_(int a)
{
    ensure_();
    g_s.attribute = static_cast<uint16_t>(a);
    dev_().set_attribute(g_s.attribute);
    return 0;
}

// The attribute is read before the driver may be started, which works because a stopped state
// holds 7, the value sc_init_ sets. From 0x17, foreground 4 gives 0x14.
int32_t sc_set_foreground_(int colour) { return sc_set_attribute_((g_s.attribute & ~0x0F) | (colour & 0x0F)); }
// Keeps the foreground and bit 0x80: background 2 turns 0x97 into 0xA7.
int32_t sc_set_background_(int colour) { return sc_set_attribute_((g_s.attribute & ~0x70) | ((colour & 0x07) << 4)); }

// Recolours count cells from (x, y) on, row after row; a place outside the window recolours
// nothing and the count stops at the last cell.
int32_t sc_fill_attribute_(int count, int x, int y, int a)
{
    ensure_();
    int n = dev_().fill(x, y, count, Cell{0, static_cast<uint16_t>(a)}, true);
    place_cursor_();
    return n;
}

int32_t sc_read_cell_()
{
    ensure_();
    // The blank stands if read_cells writes nothing. The result packs the attribute above the
    // character: 'A' in attribute 7 is 7 * 256 + 65 = 1857.
    Cell cell{' ', 7};
    dev_().read_cells(std::min(g_s.x, g_s.width - 1), g_s.y, &cell, 1);
    return cell.attribute * 256 + (cell.ch & 0xFF);
}

// Size 100 is what sc_hide_cursor_ sets, so it counts as hidden. The block bit comes from the
// driver's own flags.
int32_t cursor_state_()
{
    pf::TerminalBackend& dev = dev_();
    int32_t state = dev.cursor_visible() && dev.cursor_size() < 100 ? int32_t(SCREEN_CURSOR_VISIBLE) : 0;
    return state | (g_s.flags & SCREEN_CURSOR_BLOCK);
}

int32_t sc_hide_cursor_()
{
    ensure_();
    int32_t previous = cursor_state_();
    dev_().set_cursor_shape(false, 100);
    g_s.flags &= ~SCREEN_CURSOR_VISIBLE;
    return previous;
}

int32_t sc_show_cursor_()
{
    ensure_();
    int32_t previous = cursor_state_();
    pf::TerminalBackend& dev = dev_();
    int size = dev.cursor_size();
    // A size of 100 is left by hiding, so a visible one is chosen anew from the block flag.
    if (size >= 100) size = (g_s.flags & SCREEN_CURSOR_BLOCK) ? 99 : 25;
    dev.set_cursor_shape(true, size);
    g_s.flags |= SCREEN_CURSOR_VISIBLE;
    return previous;
}

int32_t cursor_kind_(bool block)
{
    ensure_();
    int32_t previous = g_s.flags & SCREEN_CURSOR_BLOCK;
    pf::TerminalBackend& dev = dev_();
    // The visibility is passed through, so choosing a shape does not bring back a hidden cursor.
    dev.set_cursor_shape(dev.cursor_visible(), block ? 99 : 25);
    if (block) g_s.flags |= SCREEN_CURSOR_BLOCK;
    else g_s.flags &= ~SCREEN_CURSOR_BLOCK;
    return previous;
}
int32_t sc_cursor_normal_() { return cursor_kind_(false); }
int32_t sc_cursor_block_() { return cursor_kind_(true); }

// A 12-byte head and 4 bytes for each cell: 10 by 4 needs 172 bytes.
int32_t sc_region_size_(int w, int h) { return w * h * 4 + 12; }

/*
==================
sc_save_region_

The head tells what was saved: the rectangle cut to the largest window and to the cells, so that
a restore never reads beyond what was written.
==================
*/
intptr_t sc_save_region_(void* record, int x, int y, int w, int h)
{
    ensure_();
    if (w < 0 || h < 0) return 0;
    bool allocated = !record;
    // A record made here passes to the caller when the save succeeds and is freed below when a
    // read fails. A caller's own buffer must hold sc_region_size_(w, h) bytes, even if less is
    // saved.
    if (allocated) record = rx_alloc(size_t(sc_region_size_(w, h)));
    if (!record) return 0;
    int cut_w = std::min(w, g_s.largest_w), cut_h = std::min(h, g_s.largest_h);
    if (x < 0 || y < 0 || x >= g_s.width || y >= g_s.height) cut_w = cut_h = 0;
    // On an 80 by 25 window, 20 by 10 at (70, 20) is cut to 10 by 5. An origin outside the window
    // makes these differences zero or negative; raised to 0 below, they still give a record, with
    // no cells.
    cut_w = std::min(cut_w, g_s.width - x);
    cut_h = std::min(cut_h, g_s.height - y);
    cut_w = std::max(cut_w, 0);
    cut_h = std::max(cut_h, 0);
    auto* head = static_cast<SavedRegionHead*>(record);
    head->kind = SAVED_REGION_KIND;
    head->width = static_cast<uint16_t>(cut_w);
    head->height = static_cast<uint16_t>(cut_h);
    head->size = static_cast<uint32_t>(sc_region_size_(w, h));
    auto* cells = reinterpret_cast<Cell*>(head + 1);
    for (int r = 0; r < cut_h; ++r)
        if (dev_().read_cells(x, y + r, cells + size_t(r) * cut_w, cut_w) != cut_w) {
            if (allocated) rx_free(record);
            return 0;
        }
    return reinterpret_cast<intptr_t>(record);
}

int32_t sc_restore_region_(const void* record, int x, int y)
{
    ensure_();
    if (!record || x < 0 || y < 0 || x >= g_s.width || y >= g_s.height) return 0;
    auto* head = static_cast<const SavedRegionHead*>(record);
    if (head->kind != SAVED_REGION_KIND) return 0;
    auto* cells = reinterpret_cast<const Cell*>(head + 1);
    // The place or the window can differ from those of the save, so the rows are cut again, but
    // the step between rows stays the saved width: 10 saved cells restored at column 75 of 80 draw
    // 5 and skip 5.
    int w = std::min<int>(head->width, g_s.width - x), h = std::min<int>(head->height, g_s.height - y);
    for (int r = 0; r < h; ++r) dev_().write_cells(x, y + r, cells + size_t(r) * head->width, w);
    place_cursor_();
    return 1;
}

int32_t sc_fill_rect_(int x, int y, int w, int h, int ch)
{
    ensure_();
    // The origin is clamped before the size is cut: a width of 10 at column 75 of 80 becomes 5. A
    // negative size draws nothing.
    x = std::clamp(x, 0, g_s.width - 1);
    y = std::clamp(y, 0, g_s.height - 1);
    w = std::min(w, g_s.width - x);
    h = std::min(h, g_s.height - y);
    for (int r = 0; r < h && w > 0; ++r)
        dev_().fill(x, y + r, w, Cell{static_cast<uint16_t>(ch & 0xFF), g_s.attribute}, false);
    place_cursor_();
    return 0;
}

int32_t sc_scroll_(int x, int y, int w, int h, int n)
{
    ensure_();
    dev_().scroll(x, y, w, h, n, Cell{g_s.fill, g_s.attribute});
    place_cursor_();
    return 0;
}

// Sizes below 1 or above the largest take the largest. The device resizes at once, whatever the
// shape. A stopped driver is not started again for a size: the terminal's size is its own, and
// the host gives the saved size back after done.
int32_t sc_set_size_(int w, int h)
{
    if (!(g_s.flags & SCREEN_STARTED)) return 0;
    flush_();
    if (w < 1 || w > g_s.largest_w) w = g_s.largest_w;
    if (h < 1 || h > g_s.largest_h) h = g_s.largest_h;
    pf::TerminalBackend& dev = dev_();
    dev.resize(w, h);
    // The size is read back, since the device decides what it became. x may rest at the width, but
    // y must stay on a row.
    g_s.width = dev.width();
    g_s.height = dev.height();
    g_s.x = std::min(g_s.x, g_s.width);
    g_s.y = std::min(g_s.y, g_s.height - 1);
    place_cursor_();
    return 0;
}

int32_t sc_set_width_(int w)
{
    // A stopped driver answers with the device's width and changes nothing.
    if (!(g_s.flags & SCREEN_STARTED)) return dev_().width();
    int32_t previous = g_s.width;
    sc_set_size_(w, g_s.height);
    return previous;
}

int32_t sc_set_height_(int h)
{
    if (!(g_s.flags & SCREEN_STARTED)) return dev_().height();
    int32_t previous = g_s.height;
    sc_set_size_(g_s.width, h);
    return previous;
}

void sc_exit_() { sc_done_(); }

int32_t sc_init_()
{
    if (g_s.flags & SCREEN_STARTED) return 0;
    pf::TerminalBackend& dev = dev_();
    dev.start();
    dev.largest(g_s.largest_w, g_s.largest_h);
    g_s.attribute = 7;
    g_s.fill = ' ';
    dev.set_attribute(7);
    // The flag lives outside ScreenState, so a restart after sc_done_ does not register the exit
    // handler again.
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(sc_exit_);
    }
    g_s.x = dev.cursor_x();
    g_s.y = dev.cursor_y();
    g_s.width = dev.width();
    g_s.height = dev.height();
    g_s.flags |= SCREEN_STARTED | SCREEN_CURSOR_VISIBLE;
    g_s.count = 0;
    return 0;
}

int32_t sc_done_()
{
    if (!(g_s.flags & SCREEN_STARTED)) return 0;
    // Must come before the state is cleared: sc_show_cursor_ calls ensure_, which would start the
    // driver again if the started flag were gone.
    sc_show_cursor_();
    dev_().stop();
    g_s = ScreenState{};
    return 0;
}

// The plain driver: standard output, nothing else.
int32_t pl_init_() { return 0; }
int32_t pl_put_char_(int ch) { return std::fputc(ch, stdout) == EOF ? -1 : ch; }
int32_t pl_write_string_(const char* text) { return std::fputs(text ? text : "", stdout) < 0 ? -1 : 0; }
void    pl_putc_(void*, int ch) { std::fputc(ch, stdout); }
int32_t pl_vprint_(const char* format, va_list arguments)
{
    return rx_vformat(stdout, pl_putc_, format, 0, RX_VA_WORDS(arguments));
}
int32_t pl_print_(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int32_t n = pl_vprint_(format, ap);
    va_end(ap);
    return n;
}
int32_t pl_flush_() { return std::fflush(stdout); }
// This and the stubs below fill slots that do nothing on a plain stream. They differ in their
// parameters because the slots have different function types.
int32_t pl_zero_() { return 0; }
int32_t pl_width_() { return 80; }
int32_t pl_height_() { return 50; }
int32_t pl_seven_() { return 7; }
int32_t pl_zero1_(int) { return 0; }
int32_t pl_zero2_(int, int) { return 0; }
int32_t pl_zero3_(int, int, int) { return 0; }
int32_t pl_text_at_(int, int, const char*) { return 0; }
int32_t pl_zero4_(int, int, int, int) { return 0; }
intptr_t pl_save_(void*, int, int, int, int) { return 0; }
int32_t pl_restore_(const void*, int, int) { return 0; }
int32_t pl_zero5_(int, int, int, int, int) { return 0; }
int32_t pl_width1_(int) { return 80; }
int32_t pl_height1_(int) { return 50; }

// Slots are filled by position, so the order must follow ScreenDriver. Several entries share a
// signature, and swapping two of those would still compile.
const ScreenDriver kConsoleDriver = {
    -3,
    sc_init_, sc_put_char_, sc_write_string_, sc_print_, sc_vprint_, sc_flush_,
    sc_cursor_x_, sc_cursor_y_, sc_width_, sc_height_, sc_goto_xy_, sc_clear_, sc_clear_to_eol_,
    sc_flush_, sc_done_, sc_put_char_at_, sc_write_string_at_, sc_attribute_, sc_set_attribute_,
    sc_set_foreground_, sc_set_background_, sc_fill_attribute_, sc_read_cell_, sc_hide_cursor_,
    sc_show_cursor_, sc_cursor_normal_, sc_cursor_block_, sc_region_size_, sc_save_region_,
    sc_restore_region_, sc_fill_rect_, sc_scroll_, sc_set_width_, sc_set_height_, sc_set_size_,
    sc_put_char_buffered_,
};

const ScreenDriver kPlainDriver = {
    0,
    pl_init_, pl_put_char_, pl_write_string_, pl_print_, pl_vprint_, pl_flush_,
    pl_zero_, pl_zero_, pl_width_, pl_height_, pl_zero2_, pl_zero_, pl_zero_,
    pl_zero_, pl_zero_, pl_zero3_, pl_text_at_, pl_seven_, pl_zero1_,
    pl_zero1_, pl_zero1_, pl_zero4_, pl_seven_, pl_zero_,
    pl_zero_, pl_zero_, pl_zero_, pl_zero2_, pl_save_,
    pl_restore_, pl_zero5_, pl_zero5_, pl_width1_, pl_height1_, pl_zero2_,
    pl_put_char_,
};

}  // namespace

extern "C" {

const ScreenDriver* console_screen_driver(void) { return &kConsoleDriver; }
const ScreenDriver* plain_screen_driver(void) { return &kPlainDriver; }

// Forgets the state without stopping the device; the next call through ensure_ runs sc_init_
// again.
void screen_driver_reset(void) { g_s = ScreenState{}; }

}  // extern "C"
