/*
 * Keeps the lines of console text windows, each a string of its own or, with WINDOW_BORROWED, the
 * caller's pointer, with optional marks and values in arrays parallel to the lines. Added text has
 * its tabs expanded and may be wrapped; store_ then appends each piece, growing the arrays or
 * dropping a ring's oldest line. Callers count lines from 1, while the arrays, selected and first
 * count from 0. An array the style asks for is made when the next line is stored. Setting,
 * marking, selecting and sorting redraw a shown window; adding and clearing do not.
 */
#include "vyn/debugger/text_window.h"

#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/text_window_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace vyn::debugger {

namespace {

// Buffers for an expanded line need one more byte for the NUL.
constexpr int kTabLine = 256;   // an expanded line holds at most this many characters

// The length of a line as drawn: to its NUL, or to its newline with WINDOW_NEWLINE_ENDS.
size_t measure_(const TextWindow* w, const char* text)
{
    size_t n = 0;
    bool newline_ends = w->flags & WINDOW_NEWLINE_ENDS;
    while (text[n] && !(newline_ends && (text[n] == '\n' || text[n] == '\r'))) ++n;
    return n;
}

// The totals cover the text stored since the last window_clear; replacing or dropping a line does
// not lower them. The cast matters because char may be signed, which would make these codes
// negative.
void count_chars_(TextWindow* w, const char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c >= 160 && c <= 175) ++w->count_160;
        else if (c >= 240) ++w->count_240;
    }
}

// Allocates the arrays on first use and the mark and value arrays once the style asks for them.
bool ensure_arrays_(TextWindow* w)
{
    if (!w->lines) {
        // The first capacity is the requested height, at least 1, so a ring holds that many lines.
        int32_t capacity = std::max(w->req_height, 1);
        w->lines = static_cast<char**>(console_alloc(sizeof(char*) * size_t(capacity)));
        if (!w->lines) return false;
        w->capacity = capacity;
    }
    if ((w->flags & WINDOW_MARKS) && !w->marks) {
        w->marks = static_cast<uint8_t*>(console_alloc(size_t(w->capacity)));
        if (!w->marks) return false;
        // Lines stored before the style asked for marks get the default mark here.
        std::memset(w->marks, window_default_mark(w), size_t(w->capacity));
    }
    if ((w->flags & WINDOW_VALUES) && !w->values) {
        w->values = static_cast<int32_t*>(console_alloc(sizeof(int32_t) * size_t(w->capacity)));
        if (!w->values) return false;
        std::memset(w->values, 0, sizeof(int32_t) * size_t(w->capacity));
    }
    return true;
}

// Grows each array by one entry; the capacity grows only when all of them did.
bool grow_(TextWindow* w)
{
    // Each new pointer is stored at once, because the old block is gone after a successful
    // reallocation. If a later array fails, the earlier ones are merely one entry larger than the
    // capacity says and remain usable.
    size_t n = size_t(w->capacity) + 1;
    auto* lines = static_cast<char**>(console_realloc(w->lines, sizeof(char*) * n));
    if (!lines) return false;
    w->lines = lines;
    if (w->marks) {
        auto* marks = static_cast<uint8_t*>(console_realloc(w->marks, n));
        if (!marks) return false;
        w->marks = marks;
        w->marks[n - 1] = window_default_mark(w);
    }
    if (w->values) {
        auto* values = static_cast<int32_t*>(console_realloc(w->values, sizeof(int32_t) * n));
        if (!values) return false;
        w->values = values;
        w->values[n - 1] = 0;
    }
    w->capacity = int32_t(n);
    return true;
}

void free_line_(TextWindow* w, char* line)
{
    // The flag is read at release, so it must be the same as when the line was stored.
    if (!(w->flags & WINDOW_BORROWED)) console_free(line);
}

// Drops the oldest line of a full ring; the others move up by one.
void drop_oldest_(TextWindow* w)
{
    free_line_(w, w->lines[0]);
    size_t rest = size_t(w->count - 1);
    std::memmove(w->lines, w->lines + 1, rest * sizeof(char*));
    if (w->marks) std::memmove(w->marks, w->marks + 1, rest);
    if (w->values) std::memmove(w->values, w->values + 1, rest * sizeof(int32_t));
    --w->count;
    if (w->mark_line > 0) --w->mark_line;
    // The selection and the first visible line follow their text until that text itself is
    // dropped.
    w->selected = std::max(w->selected - 1, 0);
    w->first = std::max(w->first - 1, 0);
}

// Stores one line of n characters (the pointer itself with WINDOW_BORROWED): the new count, or
// -2 with the window as it was.
int32_t store_(TextWindow* w, const char* text, size_t n)
{
    if (!ensure_arrays_(w)) return -2;
    char* line = const_cast<char*>(text);
    if (!(w->flags & WINDOW_BORROWED)) {
        // The copy is made before room is, so a failed allocation does not cost a ring its oldest
        // line.
        line = static_cast<char*>(console_alloc(n + 1));
        if (!line) return -2;
        std::memcpy(line, text, n);
        line[n] = 0;
    }
    if (w->count >= w->capacity) {
        if (w->flags & WINDOW_RING) {
            drop_oldest_(w);
        } else if (!grow_(w)) {
            // Releases the new copy, which is not in the list yet.
            free_line_(w, line);
            return -2;
        }
    }
    int32_t index = w->count++;
    w->lines[index] = line;
    if (w->marks) {
        bool marked = w->mark_line == index + 1;
        w->marks[index] = marked ? uint8_t(w->mark_pending) : window_default_mark(w);
        if (marked) w->mark_line = 0;
    }
    if (w->values) w->values[index] = 0;
    count_chars_(w, text, n);
    if (w->flags & WINDOW_FIT_WIDTH) {
        // The first line starts the width at 1 and later ones can only widen it, up to max_width.
        // Lengths 10, 30 and 20 with a limit of 25 give widths 10, 25 and 25.
        if (!(w->flags & WINDOW_WIDTH_DONE)) w->width = 1;
        w->flags |= WINDOW_WIDTH_DONE;
        w->width = std::clamp(int32_t(n), w->width, std::max(w->max_width, 1));
    }
    if (w->flags & WINDOW_FIT_HEIGHT) {
        w->flags |= WINDOW_HEIGHT_DONE;
        // The window grows with its lines until the requested height is reached; after that it
        // scrolls.
        w->height = std::min(w->count, std::max(w->req_height, 1));
    }
    return w->count;
}

}  // namespace

// The left border's own character, so that unmarked lines show an unbroken border; a blank when
// there is none.
uint8_t window_default_mark(const TextWindow* w)
{
    return w->border[BORDER_LEFT] ? w->border[BORDER_LEFT] : ' ';
}

// The border's thickness on one side; callers double it for both.
int32_t window_border(const TextWindow* w) { return w->border[0] ? 1 : 0; }

// out must hold kTabLine + 1 bytes. Text beyond kTabLine characters is cut, with or without tabs.
size_t window_expand_line(const TextWindow* w, const char* text, char* out)
{
    size_t n = measure_(w, text);
    if (!(w->flags & WINDOW_TABS)) {
        n = std::min<size_t>(n, kTabLine);
        std::memcpy(out, text, n);
        out[n] = 0;
        return n;
    }
    size_t k = 0;
    for (size_t i = 0; i < n && k < size_t(kTabLine); ++i) {
        if (text[i] == '\t') {
            // A tab writes at least one blank and goes on to the next multiple of 8: from column 3
            // it writes five, from column 8 eight.
            do out[k++] = ' '; while (k % 8 && k < size_t(kTabLine));
        } else {
            out[k++] = text[i];
        }
    }
    out[k] = 0;
    return k;
}

/*
==================
window_create
==================
*/
TextWindow* window_create(int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute,
                          const char* border, const char* title)
{
    auto* w = static_cast<TextWindow*>(console_alloc(sizeof(TextWindow)));
    if (!w) return nullptr;
    std::memset(w, 0, sizeof(TextWindow));
    // An empty border string is one byte long, so only that byte is copied; any other border must
    // supply the full array.
    if (border) std::memcpy(w->border, border, border[0] ? sizeof(w->border) : 1);
    w->attribute = attribute;
    // Only the pointer is kept; window_destroy frees it just when WINDOW_TITLE_OWNED is set.
    w->title = const_cast<char*>(title);
    w->screen_w = screen_width();
    w->screen_h = screen_height();
    int32_t b = 2 * window_border(w);
    int32_t largest_w = std::max(w->screen_w - b, 1), largest_h = std::max(w->screen_h - b, 1);
    // A negative or too large size becomes the largest that fits inside the border: 78 columns on
    // a bordered 80-column screen.
    if (width < 0 || width > largest_w) width = largest_w;
    if (height < 0 || height > largest_h) height = largest_h;
    // The requested sizes are kept apart from the current ones as the limits for fitting and for
    // the reset in window_clear.
    w->max_width = w->width = width;
    w->req_height = w->height = height;
    w->x = x;
    w->y = y;
    if (x < 0) w->flags |= WINDOW_CENTRED_X;
    if (y < 0) w->flags |= WINDOW_CENTRED_Y;
    window_place(w);
    return w;
}

// Positions are those of the first text cell inside the border. A bordered window 20 wide on 80
// columns gets (80 - 20 - 2) / 2 + 1 = 30. An axis that is not centred stays as it is.
void window_place(TextWindow* w)
{
    int32_t b = window_border(w);
    if (w->flags & WINDOW_CENTRED_X) w->x = std::max((screen_width() - w->width - 2 * b) / 2, 0) + b;
    if (w->flags & WINDOW_CENTRED_Y) w->y = std::max((screen_height() - w->height - 2 * b) / 2, 0) + b;
}

void window_destroy(TextWindow* w)
{
    if (!w) return;
    window_hide(w);
    // Comes before the arrays are freed, because it reaches the line strings through them.
    window_clear(w);
    console_free(w->lines);
    console_free(w->marks);
    console_free(w->values);
    if (w->flags & WINDOW_TITLE_OWNED) console_free(w->title);
    console_free(w);
}

// Replaces just the style bits; state such as shown, focused or centred stays.
void window_set_style(TextWindow* w, uint32_t style)
{
    w->flags = (w->flags & ~WINDOW_STYLE_MASK) | (style & WINDOW_STYLE_MASK);
}

void window_clear(TextWindow* w)
{
    for (int32_t i = 0; i < w->count; ++i) free_line_(w, w->lines[i]);
    // The arrays keep their capacity for the next filling. Values are left alone since store_ sets
    // each one to 0.
    if (w->marks) std::memset(w->marks, window_default_mark(w), size_t(w->capacity));
    w->count = w->first = w->selected = w->hscroll = 0;
    w->count_160 = w->count_240 = 0;
    w->mark_line = 0;
    if (w->flags & WINDOW_FIT_WIDTH) w->width = w->max_width;
    if (w->flags & WINDOW_FIT_HEIGHT) w->height = w->req_height;
    w->flags &= ~(WINDOW_WIDTH_DONE | WINDOW_HEIGHT_DONE);
}

/*
==================
window_add_line

A text longer than the usable width (the screen's width at creation less the border) wraps: it
breaks at the last character at or below a blank within that width, which is dropped, or at the
width when there is none.
==================
*/
int32_t window_add_line(TextWindow* w, const char* text)
{
    if (!text) text = "";
    // A borrowed line is stored as the caller's pointer, so it can be neither expanded nor
    // wrapped.
    if (w->flags & WINDOW_BORROWED) return store_(w, text, measure_(w, text));
    char expanded[kTabLine + 1];
    size_t n = window_expand_line(w, text, expanded);
    const char* rest = (w->flags & WINDOW_TABS) ? expanded : text;
    // Without tabs the original text is stored, so its full length replaces the one cut at
    // kTabLine.
    if (!(w->flags & WINDOW_TABS)) n = measure_(w, text);
    size_t usable = size_t(std::max(w->screen_w - 2 * window_border(w), 1));
    int32_t result = 0;
    while ((w->flags & WINDOW_WRAP) && n > usable) {
        size_t cut = usable;
        size_t next = usable;
        // The search starts one past the width, so a blank there still allows a full piece, and
        // stops before 0, so no piece is empty. With width 10, "hello brave world" gives "hello",
        // "brave" and "world".
        for (size_t p = usable; p > 0; --p)
            if (static_cast<uint8_t>(rest[p]) <= ' ') {
                cut = p;
                next = p + 1;
                break;
            }
        result = store_(w, rest, cut);
        // Pieces stored before a failure stay in the window.
        if (result < 0) return result;
        rest += next;
        n -= next;
    }
    return store_(w, rest, n);
}

// A number outside the list appends instead. A replaced line is stored as given, without tab
// expansion or wrapping.
int32_t window_set_line(TextWindow* w, int32_t n, const char* text)
{
    if (n < 1 || n > w->count) return window_add_line(w, text);
    if (!text) text = "";
    char* line = const_cast<char*>(text);
    size_t length = measure_(w, text);
    if (!(w->flags & WINDOW_BORROWED)) {
        // The new copy exists before the old line is freed, so a failure changes nothing and text
        // may even be the old line itself.
        line = static_cast<char*>(console_alloc(length + 1));
        if (!line) return -2;
        std::memcpy(line, text, length);
        line[length] = 0;
    }
    free_line_(w, w->lines[n - 1]);
    w->lines[n - 1] = line;
    count_chars_(w, line, length);
    if (w->flags & WINDOW_FIT_WIDTH)
        w->width = std::clamp(int32_t(length), w->width, std::max(w->max_width, 1));
    if (w->flags & WINDOW_SHOWN) window_draw_lines(w);
    return w->count;
}

// The result is the window's own pointer and is good only until that line is replaced, dropped or
// cleared.
const char* window_line(const TextWindow* w, int32_t n)
{
    return n >= 1 && n <= w->count ? w->lines[n - 1] : nullptr;
}

void window_set_value(TextWindow* w, int32_t n, int32_t value)
{
    if (w->values && n >= 1 && n <= w->count) w->values[n - 1] = value;
}

// 0 stands for a missing line or array as well as for a stored 0, so callers need values other
// than 0 to tell them apart.
int32_t window_value(const TextWindow* w, int32_t n)
{
    return w->values && n >= 1 && n <= w->count ? w->values[n - 1] : 0;
}

// Marks take the place of the left border, so a window without a border has none. A mark of 0
// restores the default, and the result is 0 when the line had the default before.
int32_t window_mark(TextWindow* w, int32_t n, int32_t mark)
{
    if (!w->marks || !window_border(w) || n < 1 || n > w->count) return 0;
    uint8_t fallback = window_default_mark(w);
    uint8_t previous = w->marks[n - 1];
    w->marks[n - 1] = mark ? uint8_t(mark) : fallback;
    if (w->flags & WINDOW_SHOWN) window_draw_lines(w);
    return previous != fallback ? previous : 0;
}

int32_t window_mark_of(const TextWindow* w, int32_t n)
{
    if (!w->marks || !window_border(w) || n < 1 || n > w->count) return 0;
    return w->marks[n - 1] != window_default_mark(w) ? w->marks[n - 1] : 0;
}

// Waits for the next line stored; with wrapped text that is its first piece. Another call replaces
// it and window_clear cancels it.
void window_mark_next(TextWindow* w, int32_t mark)
{
    w->mark_line = w->count + 1;
    w->mark_pending = mark;
}

/*
==================
window_select

The selection is shown with margin lines before it when the list allows; the change of the first
visible line is the result.
==================
*/
int32_t window_select(TextWindow* w, int32_t n, int32_t margin)
{
    int32_t old_first = w->first;
    if (w->count == 0) {
        w->selected = w->first = 0;
        return -old_first;
    }
    w->selected = std::clamp(n, 1, w->count) - 1;
    int32_t h = std::max(w->height, 1);
    // A margin of the full height or more would push the selected line out of view.
    margin = std::clamp(margin, 0, h - 1);
    if (w->selected < w->first + margin) w->first = w->selected - margin;
    else if (w->selected >= w->first + h) w->first = w->selected - h + 1;
    // Stops the view at both ends, so there is no empty space below the last line while the list
    // fills the window.
    w->first = std::clamp(w->first, 0, std::max(w->count - h, 0));
    if (w->flags & WINDOW_SHOWN) {
        window_draw_lines(w);
        window_draw_frame(w);
    }
    cursor_to(w->x, w->y + w->selected - w->first);
    return w->first - old_first;
}

// The flag is set before drawing, so that the frame and the lines are drawn in their new state;
// window_unfocus is the counterpart.
void window_focus(TextWindow* w)
{
    w->flags |= WINDOW_FOCUSED;
    if (w->flags & WINDOW_SHOWN) {
        window_draw_frame(w);
        window_draw_lines(w);
    }
}

void window_unfocus(TextWindow* w)
{
    w->flags &= ~WINDOW_FOCUSED;
    if (w->flags & WINDOW_SHOWN) {
        window_draw_frame(w);
        window_draw_lines(w);
    }
}

// Lines sort by their text from the second character on, as unsigned bytes; marks and values go
// with their lines.
void window_sort(TextWindow* w)
{
    if (w->count < 2) return;
    std::vector<int32_t> order(size_t(w->count));
    std::iota(order.begin(), order.end(), 0);
    auto key = [w](int32_t i) -> const unsigned char* {
        const char* line = w->lines[i];
        // An empty line is its own key, since stepping past its NUL would leave the string.
        return reinterpret_cast<const unsigned char*>(line[0] ? line + 1 : line);
    };
    // Lines that differ only in their first character count as equal and keep their order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return std::strcmp(reinterpret_cast<const char*>(key(a)), reinterpret_cast<const char*>(key(b))) < 0;
    });
    // The new order is built in separate arrays, because moving entries in place would overwrite
    // some not yet read. Only pointers move, and selected stays at its row number, not with its
    // text.
    std::vector<char*> lines(size_t(w->count));
    std::vector<uint8_t> marks(size_t(w->count));
    std::vector<int32_t> values(size_t(w->count));
    for (size_t i = 0; i < order.size(); ++i) {
        lines[i] = w->lines[order[i]];
        if (w->marks) marks[i] = w->marks[order[i]];
        if (w->values) values[i] = w->values[order[i]];
    }
    std::copy(lines.begin(), lines.end(), w->lines);
    if (w->marks) std::copy(marks.begin(), marks.end(), w->marks);
    if (w->values) std::copy(values.begin(), values.end(), w->values);
    if (w->flags & WINDOW_SHOWN) window_draw_lines(w);
}

}  // namespace vyn::debugger
