/*
 * Puts text windows on the console and takes them off again. window_show settles the size, the
 * place and the saved background in that order, then draws the frame and after it the lines;
 * window_hide puts the background back. Both drawing functions take the scroll offsets and the
 * selection from the window record, so a change of these needs only a redraw, not a new
 * window_show. x, y, width and height describe the client area alone. A border lies one cell
 * outside it on every side, which is why the rectangles here are widened by window_border.
 */
#include "vyn/debugger/text_window_draw.h"

#include "vyn/debugger/debugger_console.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vyn::debugger {

namespace {

int32_t highlight_(int32_t attribute)
{
    // The two halves of the attribute change places and bit 0x08 is then set: 0x17 becomes 0x71
    // and ends as 0x79.
    return (((attribute & 0x0F) << 4) | ((attribute >> 4) & 0x0F)) | 0x08;
}

// Text taken to be in code page 1251 (more characters of 240 and above than twice those of 160
// to 175) is drawn converted to the console's code page 866.
bool cyrillic_1251_(const TextWindow* w) { return w->count_240 > 2 * w->count_160; }

// The title shown: shortened to the maximum width w as "..." and its last w - 3 characters (an
// owned copy), none when w is 2 or less.
const char* shown_title_(TextWindow* w)
{
    if (!w->title) return nullptr;
    int32_t max = w->max_width;
    if (max <= 2) return nullptr;
    size_t length = std::strlen(w->title);
    // A title shortened once is returned as it is, even if the maximum width changes later.
    if (length <= size_t(max) || (w->flags & WINDOW_TITLE_OWNED)) return w->title;
    auto* copy = static_cast<char*>(console_alloc(size_t(max) + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, "...", 3);
    // With a maximum of 10, a title of 20 characters becomes "..." and its last 7 characters.
    std::memcpy(copy + 3, w->title + length - size_t(max - 3), size_t(max - 3));
    copy[max] = 0;
    w->title = copy;
    w->flags |= WINDOW_TITLE_OWNED;
    return copy;
}

void put_row_(int32_t x, int32_t y, const char* text, int32_t attribute)
{
    int32_t old = attr_set(attribute);
    put_text_at(x, y, text);
    attr_set(old);
}

}  // namespace

/*
==================
window_draw_frame
==================
*/
void window_draw_frame(TextWindow* w)
{
    if (!window_border(w)) return;
    const uint8_t* b = w->border;
    int32_t left = w->x - 1, right = w->x + w->width, top = w->y - 1, bottom = w->y + w->height;
    int32_t old = attr_set(w->attribute);
    put_char_at(left, top, b[BORDER_TOP_LEFT]);
    put_char_at(right, top, b[BORDER_TOP_RIGHT]);
    put_char_at(left, bottom, b[BORDER_BOTTOM_LEFT]);
    put_char_at(right, bottom, b[BORDER_BOTTOM_RIGHT]);
    if (w->width > 0) {
        fill_rect(w->x, top, w->width, 1, b[BORDER_TOP]);
        fill_rect(w->x, bottom, w->width, 1, b[BORDER_BOTTOM]);
    }
    for (int32_t row = 0; row < w->height; ++row) {   // the marks come with the lines
        put_char_at(left, w->y + row, b[BORDER_LEFT]);
        put_char_at(right, w->y + row, b[BORDER_RIGHT]);
    }
    attr_set(old);
    const char* title = shown_title_(w);
    if (!title) return;
    char text[300];
    if (w->flags & WINDOW_NUMBER_TITLE) std::snprintf(text, sizeof text, "%s(%d)", title, w->selected + 1);
    else std::snprintf(text, sizeof text, "%s", title);
    int32_t length = std::min<int32_t>(int32_t(std::strlen(text)), w->width);
    text[length] = 0;
    // Centred over the top edge drawn before: a text of 7 in a width of 20 starts 6 cells in.
    int32_t tx = w->x + (w->width - length) / 2;
    put_row_(tx, top, text, (w->flags & WINDOW_FOCUSED) ? highlight_(w->attribute) : w->attribute);
}

/*
==================
window_draw_lines

Each row shows its line from the horizontal offset on, blanks to the row's end; the selected line
of a focused window is drawn highlighted.
==================
*/
void window_draw_lines(TextWindow* w)
{
    if (w->width <= 0) return;
    bool convert = cyrillic_1251_(w);
    // With WINDOW_HIGHLIGHT_ANY an empty window still shows its focus, as a highlighted blank row
    // where selected is 0.
    bool highlight = (w->flags & WINDOW_FOCUSED) &&
                     ((w->flags & WINDOW_HIGHLIGHT) || ((w->flags & WINDOW_HIGHLIGHT_ANY) && w->count == 0));
    char expanded[257];
    char row_text[257];
    // The row buffers hold 256 characters and the terminator, so at most 256 columns are drawn.
    int32_t width = std::min(w->width, 256);
    for (int32_t row = 0; row < w->height; ++row) {
        int32_t index = w->first + row;
        size_t n = 0;
        if (index < w->count) n = window_expand_line(w, w->lines[index], expanded);
        for (int32_t c = 0; c < width; ++c) {
            // With an offset of 5, column 0 shows character 5 of the expanded line, counted from
            // 0.
            size_t at = size_t(w->hscroll + c);
            auto ch = at < n ? static_cast<uint8_t>(expanded[at]) : uint8_t(' ');
            if (convert) ch = rx_cp1251_to_866[ch];
            row_text[c] = char(ch < 32 ? ' ' : ch);
        }
        row_text[width] = 0;
        bool selected = highlight && index == w->selected;
        put_row_(w->x, w->y + row, row_text, selected ? highlight_(w->attribute) : w->attribute);
        if ((w->flags & WINDOW_MARKS) && window_border(w)) {
            int32_t old = attr_set(w->attribute);
            put_char_at(w->x - 1, w->y + row,
                        w->marks && index < w->count ? w->marks[index] : window_default_mark(w));
            attr_set(old);
        }
    }
}

/*
==================
window_show
==================
*/
int32_t window_show(TextWindow* w)
{
    int32_t b = window_border(w);
    // The old background goes back first, while x, y and the size still describe the place it was
    // taken from; the steps below may change them.
    if ((w->flags & WINDOW_SHOWN) && w->saved_under) {
        restore_rect(w->saved_under, w->x - b, w->y - b);
        free_rect(w->saved_under);
        w->saved_under = nullptr;
    }
    if (w->flags & WINDOW_FIT_WIDTH) w->width = std::clamp(w->width, 1, std::max(w->max_width, 1));
    // With a requested height of 10, 30 lines give 10 rows, 4 lines give 4, and an empty window
    // still gets 1.
    if (w->flags & WINDOW_FIT_HEIGHT)
        w->height = std::clamp(w->count, 1, std::max(w->req_height, 1));
    window_place(w);
    if (w->flags & WINDOW_SAVE_UNDER) {
        w->saved_under = save_rect(w->x - b, w->y - b, w->width + 2 * b, w->height + 2 * b);
        if (!w->saved_under) return -2;
    }
    // The title is shortened before anything is drawn, so that a lack of memory is returned as -2;
    // window_draw_frame would just leave the title out.
    if (w->title && w->max_width > 2 && !(w->flags & WINDOW_TITLE_OWNED) &&
        std::strlen(w->title) > size_t(w->max_width) && !shown_title_(w))
        return -2;
    w->flags |= WINDOW_SHOWN;
    window_draw_frame(w);
    // The lines come after the frame because marks are drawn in the left border column, over the
    // plain edge.
    window_draw_lines(w);
    return 0;
}

void window_hide(TextWindow* w)
{
    if (!(w->flags & WINDOW_SHOWN)) return;
    int32_t b = window_border(w);
    if (w->saved_under) restore_rect(w->saved_under, w->x - b, w->y - b);
    free_rect(w->saved_under);
    free_rect(w->saved_self);
    w->saved_under = w->saved_self = nullptr;
    w->flags &= ~WINDOW_SHOWN;
}

bool window_contains_mouse(const TextWindow* w)
{
    const MouseSnapshot* m = mouse_snapshot();
    int32_t b = window_border(w);
    // The border counts as part of the window: with x 10, width 20 and a border, columns 9 to 30
    // are inside.
    return m->x >= w->x - b && m->x < w->x + w->width + b && m->y >= w->y - b && m->y < w->y + w->height + b;
}

}  // namespace vyn::debugger
