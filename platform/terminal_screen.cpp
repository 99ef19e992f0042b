/*
 * Keeps the cells and turns their changes into escape sequences. Drawing calls alter cells_ first,
 * then hand the touched rows to paint_, which sends nothing while the program's own screen shows;
 * enter_ paints all cells, so changes made meanwhile appear then. sent_attribute_ carries the last
 * colour sent from one paint_ to the next and goes back to -1 before a cleared screen is painted.
 * select_own_screen switches only between start and stop. The code page table is filled at first
 * use and shared by all screens.
 */
#include "platform/terminal_backend.h"

#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace orvel::platform {

namespace {

// The UTF-8 form of every code page 866 byte; control bytes show as blanks.
struct Cp866 {
    std::array<std::string, 256> utf8;
    // The code point behind each utf8 entry, for the reverse search; control bytes keep their own
    // value here.
    std::array<uint32_t, 256>    code{};
};

uint32_t decode_utf8_(const std::string& s)
{
    // Through unsigned char, since a plain char of 0x80 or more could be sign-extended and spoil
    // the shifts.
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i])); };
    if (s.empty()) return 0xFFFD;
    if (b(0) < 0x80) return b(0);
    // D0 90 gives (0x10 << 6) | 0x10 = 0x410.
    if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (s.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return 0xFFFD;
}

const Cp866& cp866_()
{
    static Cp866 table;
    static std::once_flag once;
    // Lets one thread fill the table while others wait, so none reads it half built.
    std::call_once(once, [] {
        for (int c = 0; c < 256; ++c) {
            if (c < 32 || c == 127) {
                table.utf8[c] = " ";
                table.code[c] = static_cast<uint32_t>(c);
                continue;
            }
            char byte = static_cast<char>(c);
            auto text = utf8_from_code_page(866, std::string_view(&byte, 1));
            // A byte without a conversion shows as "?"; its code is then 63, which a search for
            // codes from 128 up never meets.
            table.utf8[c] = text && !text->empty() ? *text : std::string("?");
            table.code[c] = decode_utf8_(table.utf8[c]);
        }
    });
    return table;
}

std::string position_(int x, int y)
{
    char buf[32];
    // Terminals count from 1 and take the row first: cell (0, 0) is ESC[1;1H.
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
    return buf;
}

}  // namespace

std::string terminal_sgr(uint16_t attribute)
{
    // The console's colour bits are blue, green, red; the terminal's red, green, blue.
    auto colour = [](int v) { return ((v & 1) << 2) | (v & 2) | ((v & 4) >> 2); };
    int fg = attribute & 15, bg = (attribute >> 4) & 15;
    char buf[32];
    // Attribute 0x1E has foreground 14 and background 1: 90 + 3 and 40 + 4, so ESC[0;93;44m.
    std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + colour(fg),
                  (bg & 8 ? 100 : 40) + colour(bg));
    return buf;
}

std::string_view terminal_cell_text(uint16_t ch)
{
    // Only the low byte selects. The view points into the static table, so it outlives the call.
    return cp866_().utf8[ch & 0xFF];
}

int code_page_866_from_unicode(uint32_t code)
{
    if (code < 128) return static_cast<int>(code);
    const Cp866& t = cp866_();
    for (int c = 128; c < 256; ++c)
        if (t.code[c] == code) return c;
    return -1;
}

// At least one cell exists whatever size is asked, which the cursor limits and the indexing of
// cells_ rely on.
TerminalBackend::TerminalBackend(int w, int h)
    : width_(std::max(w, 1)), height_(std::max(h, 1)),
      cells_(size_t(width_) * height_, TerminalCell{' ', 7})
{
}

bool TerminalBackend::start()
{
    if (started_) return true;
    // Set even when the device refuses, so that a later select_own_screen(false) tries to take it
    // again.
    started_ = true;
    enter_();
    return entered_;
}

void TerminalBackend::stop()
{
    if (!started_) return;
    leave_();
    started_ = false;
}

bool TerminalBackend::select_own_screen(bool own)
{
    bool was_own = !entered_;
    if (started_) {
        if (own) leave_();
        else enter_();
    }
    return was_own;
}

void TerminalBackend::keys_at_once(bool on)
{
    if (keys_at_once_ == on) return;
    // Stored whichever screen shows; when it is this one, device_leave_ runs later, from leave_.
    keys_at_once_ = on;
    if (!entered_) device_leave_();   // the own screen takes the input mode asked
}

void TerminalBackend::enter_()
{
    if (entered_ || !device_enter_()) return;
    // Must come before the cursor shape and the cells, because send_ and paint_ drop everything
    // while it is false.
    entered_ = true;
    emit_(terminal_enter_bytes);
    sent_attribute_ = -1;
    set_cursor_shape(cursor_visible_, cursor_size_);
    paint_all_();
}

void TerminalBackend::leave_()
{
    if (!entered_) return;
    // Undoes enter_ in reverse: the screen bytes go out first, then the input mode is given back.
    emit_(terminal_leave_bytes);
    device_leave_();
    entered_ = false;
}

void TerminalBackend::send_(std::string_view bytes)
{
    if (entered_) emit_(bytes);
}

void TerminalBackend::paint_(int x, int y, int count)
{
    if (!entered_ || count <= 0 || !wants_bytes_()) return;
    std::string out = position_(x, y);
    const TerminalCell* cell = &cells_[size_t(y) * width_ + x];
    for (int i = 0; i < count; ++i, ++cell) {
        // A colour is sent only where it changes, so a row in one colour costs at most one
        // sequence.
        if (cell->attribute != sent_attribute_) {
            out += terminal_sgr(cell->attribute);
            sent_attribute_ = cell->attribute;
        }
        out += terminal_cell_text(cell->ch);
    }
    // Printing moved the device's cursor; this puts it back where the buffer has it.
    out += position_(cursor_x_, cursor_y_);
    emit_(out);
}

void TerminalBackend::paint_all_()
{
    for (int y = 0; y < height_; ++y) paint_(0, y, width_);
}

void TerminalBackend::repaint()
{
    if (!entered_) return;
    send_("\x1b[0m\x1b[2J");
    sent_attribute_ = -1;
    set_cursor_shape(cursor_visible_, cursor_size_);
    paint_all_();
}

void TerminalBackend::send_cursor_()
{
    send_(position_(cursor_x_, cursor_y_));
}

void TerminalBackend::reshape_(int w, int h)
{
    std::vector<TerminalCell> cells(size_t(w) * h, TerminalCell{' ', attribute_});
    // Source rows are found with the old width_ and target rows with w, so the members change only
    // after the copy.
    for (int y = 0; y < std::min(h, height_); ++y)
        std::copy_n(&cells_[size_t(y) * width_], std::min(w, width_), &cells[size_t(y) * w]);
    cells_.swap(cells);
    width_ = w;
    height_ = h;
    // Cut before painting, as paint_ ends by sending the cursor's position.
    cursor_x_ = std::min(cursor_x_, w - 1);
    cursor_y_ = std::min(cursor_y_, h - 1);
    send_("\x1b[0m\x1b[2J");
    sent_attribute_ = -1;
    paint_all_();
}

bool TerminalBackend::resize(int w, int h)
{
    int lw, lh;
    largest(lw, lh);
    // The inner max keeps the upper limit from falling below 1, which std::clamp requires.
    w = std::clamp(w, 1, std::max(lw, 1));
    h = std::clamp(h, 1, std::max(lh, 1));
    if (w != width_ || h != height_) reshape_(w, h);
    return true;
}

int TerminalBackend::write_cells(int x, int y, const TerminalCell* cells, int count)
{
    if (y < 0 || y >= height_ || x >= width_ || count <= 0) return 0;
    // Cells left of the row are skipped: x = -2 with count 5 writes cells[2] to cells[4] at
    // columns 0 to 2.
    if (x < 0) {
        cells -= x;
        count += x;
        x = 0;
    }
    count = std::min(count, width_ - x);
    if (count <= 0) return 0;
    std::copy_n(cells, count, &cells_[size_t(y) * width_ + x]);
    paint_(x, y, count);
    return count;
}

int TerminalBackend::read_cells(int x, int y, TerminalCell* cells, int count) const
{
    if (y < 0 || y >= height_ || x < 0 || x >= width_ || count <= 0) return 0;
    count = std::min(count, width_ - x);
    std::copy_n(&cells_[size_t(y) * width_ + x], count, cells);
    return count;
}

int TerminalBackend::fill(int x, int y, int count, TerminalCell cell, bool attribute_only)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || count <= 0) return 0;
    size_t start = size_t(y) * width_ + x;
    count = static_cast<int>(std::min<size_t>(size_t(count), cells_.size() - start));
    for (int i = 0; i < count; ++i) {
        TerminalCell& c = cells_[start + i];
        if (attribute_only) c.attribute = cell.attribute;
        else c = cell;
    }
    // One paint per row touched: 5 cells from column 78 of an 80-column buffer go out as runs of 2
    // and 3.
    for (int done = 0; done < count;) {
        int cx = static_cast<int>((start + done) % width_), cy = static_cast<int>((start + done) / width_);
        int run = std::min(count - done, width_ - cx);
        paint_(cx, cy, run);
        done += run;
    }
    return count;
}

void TerminalBackend::scroll(int x, int y, int w, int h, int n, TerminalCell fill)
{
    // Clips the rectangle to the buffer; the part outside is taken off its size.
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    w = std::min(w, width_ - x);
    h = std::min(h, height_ - y);
    if (w <= 0 || h <= 0) return;
    int by = n < 0 ? -n : n;
    // A shift of 0, or of more than the height, moves no row and fills the whole rectangle.
    if (by == 0 || by > h) by = h;
    auto row = [&](int r) { return &cells_[size_t(r) * width_ + x]; };
    if (n >= 0) {
        // Moving up copies from the top row on, moving down from the bottom row, so that a row is
        // read before it is overwritten. With h = 5 and n = 2, rows 2 to 4 land on 0 to 2, and
        // rows 3 and 4 get fill.
        for (int r = y; r + by < y + h; ++r) std::copy_n(row(r + by), w, row(r));
        for (int r = y + h - by; r < y + h; ++r) std::fill_n(row(r), w, fill);
    } else {
        for (int r = y + h - 1; r - by >= y; --r) std::copy_n(row(r - by), w, row(r));
        for (int r = y; r < y + by; ++r) std::fill_n(row(r), w, fill);
    }
    for (int r = y; r < y + h; ++r) paint_(x, r, w);
}

void TerminalBackend::write_text(std::string_view text, bool processed)
{
    // Start crossed over, so text that changes no cell, such as a lone CR, paints no row.
    int low = height_, high = -1;   // rows changed
    bool scrolled = false;
    auto next_line = [&] {
        cursor_x_ = 0;
        if (cursor_y_ + 1 < height_) {
            ++cursor_y_;
            return;
        }
        // On the last row the cursor stays and the cells move up one row instead; the new row
        // takes the current attribute.
        std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
        std::fill(cells_.end() - width_, cells_.end(), TerminalCell{' ', attribute_});
        scrolled = true;
    };
    for (char byte : text) {
        auto ch = static_cast<unsigned char>(byte);
        if (processed) {
            switch (ch) {
            case '\r': cursor_x_ = 0; continue;
            case '\n': next_line(); continue;
            case '\b': if (cursor_x_ > 0) --cursor_x_; continue;
            case '\a': send_("\a"); continue;
            case '\t':
                // Blanks overwrite the cells up to the next multiple of 8, at least one: from
                // column 5 three are written, from column 8 eight, if the row is long enough.
                do {
                    cells_[size_t(cursor_y_) * width_ + cursor_x_] = {' ', attribute_};
                    low = std::min(low, cursor_y_);
                    high = std::max(high, cursor_y_);
                    ++cursor_x_;
                } while (cursor_x_ % 8 && cursor_x_ < width_);
                if (cursor_x_ >= width_) next_line();
                continue;
            default: break;
            }
        }
        cells_[size_t(cursor_y_) * width_ + cursor_x_] = {ch, attribute_};
        low = std::min(low, cursor_y_);
        high = std::max(high, cursor_y_);
        // In a 4-column row, raw "abcdef" leaves "abcf". Processed text wraps as soon as the last
        // column is filled, so "abcd" and a line feed go down two rows.
        if (cursor_x_ + 1 < width_) ++cursor_x_;
        else if (processed) next_line();
    }
    // A scroll moves every row, and low and high may name places from before it, so all rows are
    // sent.
    if (scrolled) paint_all_();
    else
        for (int r = low; r <= high; ++r) paint_(0, r, width_);
    send_cursor_();
}

void TerminalBackend::set_cursor(int x, int y)
{
    cursor_x_ = std::clamp(x, 0, width_ - 1);
    cursor_y_ = std::clamp(y, 0, height_ - 1);
    send_cursor_();
}

void TerminalBackend::set_cursor_shape(bool visible, int size)
{
    cursor_visible_ = visible;
    cursor_size_ = std::clamp(size, 1, 100);
    // DECSCUSR: 2 steady block, 4 steady underline.
    send_(cursor_size_ >= 50 ? "\x1b[2 q" : "\x1b[4 q");
    send_(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void TerminalBackend::set_title(const char* title)
{
    // Null counts as an empty title. title_ keeps control characters; only the copy sent leaves
    // them out.
    title_ = title ? title : "";
    std::string out = "\x1b]0;";
    for (char c : title_)   // a control character would end the sequence early
        if (static_cast<unsigned char>(c) >= 32) out += c;
    out += '\a';
    emit_(out);   // the window's title, whichever screen shows
}

}  // namespace orvel::platform
