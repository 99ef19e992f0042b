// Text windows: the key and mouse loop, the line editor window and the file selector.
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/text_window_draw.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/console_line_editor.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_dirsearch.h"
#include "vyn/support/rx_wildcard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vyn::debugger {

namespace {

// Tested as a bit of the key code, to tell mouse events from keys.
constexpr int32_t kMouseCode = 0x1000;
constexpr int32_t kScrollHome = KEY_CTRL | KEY_HOME;
// Single-line frame in code page 866.
constexpr char kFrame[12] = {char(0xDA), char(0xC0), char(0xBF), char(0xD9),
                             char(0xC4), char(0xB3), char(0xC4), char(0xB3)};

void redraw_(TextWindow* w)
{
    // A hidden window only has its record changed; window_show draws the new state later.
    if (!(w->flags & WINDOW_SHOWN)) return;
    window_draw_lines(w);
    window_draw_frame(w);
}

void scroll_to_(TextWindow* w, int32_t offset)
{
    // The offset stops at 0 on the left and has no limit on the right, where the drawing shows
    // blanks past a line's end.
    w->hscroll = std::max(offset, 0);
    redraw_(w);
}

// A mouse event: true when it was the window's (the loop goes on), with accept set by a second
// click on the selected line.
bool mouse_(TextWindow* w, bool& accept)
{
    const MouseSnapshot* m = mouse_snapshot();
    if (m->flags & MOUSE_EVENT_WHEEL) {
        int32_t steps = m->wheel / 120;
        // One wheel notch is 120. A wheel of 120 selects the line before the selected one, -240
        // the second line after it, and a part of a notch still moves by one line. The mouse's
        // position does not matter here.
        window_select(w, w->selected + 1 - (steps ? steps : (m->wheel > 0 ? 1 : -1)), 0);
        return true;
    }
    // Events without bit 0x01, and moves, select nothing. They are swallowed if none of the low
    // three bits is set or the mouse is over the window; otherwise they go back to the caller.
    if (!(m->flags & 0x01) || (m->flags & MOUSE_EVENT_MOVED)) return !(m->flags & 0x07) || window_contains_mouse(w);
    if (m->x < w->x || m->x >= w->x + w->width) return window_contains_mouse(w);
    if (m->y == w->y - 1) {
        w->first = std::max(w->first - 1, 0);
        // The row above the client area scrolls up by one and keeps the selection in view. With
        // height 5 and first going from 3 to 2, a selected index of 7 becomes 6, the last visible
        // row.
        window_select(w, std::min(w->selected + 1, w->first + w->height), 0);
        return true;
    }
    if (m->y == w->y + w->height) {
        w->first = std::min(w->first + 1, std::max(w->count - w->height, 0));
        // The same for the row below: when first goes from 3 to 4, a selected index of 3 becomes
        // 4, the new top row.
        window_select(w, std::max(w->selected + 1, w->first + 1), 0);
        return true;
    }
    if (m->y < w->y || m->y >= w->y + w->height) return false;
    int32_t index = w->first + (m->y - w->y);
    // A click on the blank rows after the last line is taken without effect.
    if (index >= w->count) return true;
    if (index == w->selected) accept = true;
    else window_select(w, index + 1, 0);
    return true;
}

// Null until editor_ makes it, which line_edit_history uses to tell that there is no history yet.
LineEditor* g_editor = nullptr;

// These two hand the line editor's cursor moves and characters to the debugger's console.
void editor_move_(int delta) { cursor_move(delta); }
void editor_put_(int ch) { put_char(ch); }

}  // namespace

/*
==================
window_navigate
==================
*/
int32_t window_navigate(TextWindow* w, int32_t first_key)
{
    int32_t key = first_key;
    // A continue in the loop clears key, so first_key is handled once and each later round reads a
    // new one; a first_key of 0 reads at once.
    for (;; key = 0) {
        if (!key) key = read_command_key();
        // The window keeps the screen size of its creation. Any difference ends the loop, whatever
        // the key, and leaves the new layout to the caller.
        if (key == KEY_RESIZE || screen_width() != w->screen_w || screen_height() != w->screen_h)
            return KEY_RESIZE;
        int32_t page = std::max(w->height, 1);
        // selected counts from 0 but window_select from 1, so n is the current line's number, n -
        // 1 the line before it and n + page one page further.
        int32_t n = w->selected + 1;
        switch (key) {
        case KEY_UP: window_select(w, n - 1, 0); continue;
        case KEY_DOWN: window_select(w, n + 1, 0); continue;
        case KEY_PAGE_UP: window_select(w, n - page, 0); continue;
        case KEY_PAGE_DOWN: window_select(w, n + page, 0); continue;
        case KEY_HOME: window_select(w, 1, 0); continue;
        case KEY_END: window_select(w, w->count, 0); continue;
        case KEY_LEFT: scroll_to_(w, w->hscroll - 1); continue;
        case KEY_RIGHT: scroll_to_(w, w->hscroll + 1); continue;
        case kScrollHome: scroll_to_(w, 0); continue;
        default: break;
        }
        // A mouse event that is not the window's falls through and is returned like an unhandled
        // key.
        if (key & kMouseCode) {
            bool accept = false;
            bool mine = mouse_(w, accept);
            if (accept) return WINDOW_ACCEPT;
            if (mine) continue;
        }
        return key;
    }
}

// F1 in the line editor: the help set by the window's owner, if any.
static void (*g_editor_help)() = nullptr;
// The editor gets this function once, when it is made. The pointer is looked up at each F1, so the
// help can be set or changed at any time.
static void editor_f1_()
{
    if (g_editor_help) g_editor_help();
}

/*
==================
line_edit
==================
*/
void line_edit_set_help(void (*help)()) { g_editor_help = help; }

// The one editor of the debugger, made on first use and kept with its history to the end.
static LineEditor* editor_()
{
    if (!g_editor) {
        g_editor = new LineEditor{};
        line_editor_init(g_editor, nullptr, read_command_key, editor_move_, editor_put_, nullptr, &editor_f1_);
    }
    return g_editor;
}

void line_edit_history_add(const char* line)
{
    // Null and empty lines are skipped; another line makes the editor if there is none yet, so a
    // history can be read back before the first edit.
    if (line && *line) history_add(&editor_()->history, line);
}

std::vector<std::string> line_edit_history()
{
    std::vector<std::string> lines;
    if (!g_editor) return lines;
    LineHistory& h = g_editor->history;
    // Listing uses the same browse position as the editor, so it is saved here and put back at the
    // end.
    int32_t browse = h.browse;
    h.browse = h.write;
    history_each(&h);   // from the write position back to the ring's start
    for (const char* line; (line = history_each(&h)) && lines.size() < HISTORY_CAPACITY;)
        if (*line && *line != 1) lines.push_back(line);   // deleted lines begin with 1
    h.browse = browse;
    return lines;
}

int32_t line_edit(const char* prompt, int32_t attribute, char* buffer, int32_t size)
{
    editor_();
    TextWindow* w = window_create(-1, -1, screen_width() - 4, 1, attribute, kFrame, prompt);
    if (!w) return -2;
    // Set before window_show, which saves the screen beneath only when this bit is on.
    window_set_style(w, WINDOW_SAVE_UNDER);
    if (window_show(w) < 0) {
        window_destroy(w);
        return -2;
    }
    int32_t old = attr_set(attribute);
    int32_t cursor = cursor_show();
    // x and y are final only after window_show, which places the centred window.
    cursor_to(w->x, w->y);
    // The leading :: calls the support library's editor, not this function again. The size is held
    // to the window's width plus one: with a width of 76, a buffer of 256 is passed as 77.
    int32_t result = ::line_edit(g_editor, buffer, std::min(size, w->width + 1));
    if (!(cursor & 0x200)) cursor_hide();
    attr_set(old);
    window_destroy(w);
    return result;
}

/*
==================
file_select

A mask starting "*:" lists the drives: here the one root "/". ".." of a root goes back to that
list.
==================
*/
int32_t file_select(char* mask, int32_t size, TextWindow* list, int32_t attribute, const char* title)
{
    if (!mask || size < 2) return -1;
    TextWindow* own = list ? nullptr : window_create(-1, -1, -1, -1, attribute, kFrame, title);
    TextWindow* w = list ? list : own;
    if (!w) return -2;
    std::string current = mask;
    int32_t key = 0;
    for (;;) {
        bool drives = current.rfind("*:", 0) == 0;
        size_t cut = current.find_last_of("/\\");
        std::string folder = drives ? "" : (cut == std::string::npos ? "" : current.substr(0, cut + 1));
        std::string pattern = drives ? "" : current.substr(folder.size());
        std::vector<std::string> folders, files;
        if (drives) {
            folders.push_back("/");
        } else {
            folders.push_back("..");
            FindRecord* r = dir_open(folder.empty() ? "." : folder.c_str());
            for (FindRecord* e = dir_next(r); e; e = dir_next(r)) {
                if (!std::strcmp(e->name, ".") || !std::strcmp(e->name, "..")) continue;
                // Folders are listed whatever the pattern is. The slash added here is also what
                // tells them from files once a line is chosen.
                if (e->attributes & FIND_FOLDER) folders.push_back(std::string(e->name) + "/");
                else if (wildcard_match(e->name, pattern.empty() ? "*" : pattern.c_str(), WILD_FOLD) == 0)
                    files.push_back(e->name);
            }
            dir_close(r);
            // Sorting starts at the second entry so that ".." stays on top.
            std::sort(folders.begin() + 1, folders.end());
            std::sort(files.begin(), files.end());
        }
        window_clear(w);
        for (const std::string& name : folders) window_add_line(w, name.c_str());
        for (const std::string& name : files) window_add_line(w, name.c_str());
        window_show(w);
        window_focus(w);
        window_select(w, 1, 0);
        key = window_navigate(w, 0);
        // Any other key leaves the list with the mask untouched; it is written only when a file is
        // chosen.
        if (key != WINDOW_ACCEPT && key != 13) break;
        std::string chosen = window_line(w, w->selected + 1) ? window_line(w, w->selected + 1) : "";
        if (drives) {
            current = chosen + "*";
        } else if (chosen == "..") {
            std::string up = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
            size_t slash = up.find_last_of("/\\");
            std::string last = slash == std::string::npos ? up : up.substr(slash + 1);
            if (folder == "/") current = "*:";
            else if (folder.empty() || last == "..") current = folder + "../*";
            else current = (slash == std::string::npos ? std::string() : up.substr(0, slash + 1)) + "*";
        } else if (!chosen.empty() && (chosen.back() == '/' || chosen.back() == '\\')) {
            current = folder + chosen + "*";
        } else {
            current = folder + chosen;
            // A path longer than size - 1 characters is cut there, and the next line ends it in
            // any case.
            std::strncpy(mask, current.c_str(), size_t(size) - 1);
            mask[size - 1] = 0;
            key = 13;
            break;
        }
    }
    // The caller's window is only hidden; it keeps its last lines and remains the caller's to
    // destroy.
    if (own) window_destroy(own);
    else window_hide(w);
    return key;
}

}  // namespace vyn::debugger
