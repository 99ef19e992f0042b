/*
 * Edits one line of text in memory while mirroring each change to a screen that is reached only
 * through the caller's callbacks. line_editor_init comes first; line_edit then draws the prompt,
 * loads any starting text and loops over keys, handing most changes to Edit, which works on the
 * same LineEditor. The text, its length and the cursor column must stay in step with the cells
 * drawn, so every drawing step ends by bringing the screen cursor back to the column held in the
 * editor. History and overwrite mode carry over from one line_edit call to the next.
 */
#include "vyn/support/console_line_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Stands in when no source is set, so g_clipboard is never null and paste can call it unchecked.
const char* no_clipboard_() { return nullptr; }
ClipboardText g_clipboard = no_clipboard_;

// Codes from 257 up follow the key translation: 1045 is 0x400 for Ctrl plus 21 for U, and 793 is
// 0x200 for Alt plus 0x119 for F4.
enum : int32_t {
    kBackspace = 8, kTab = 9, kEnter = 13, kCtrlX = 24, kEscape = 27,
    kHome = 257, kInsert = 258, kDelete = 259, kEnd = 260, kUp = 263, kDown = 264,
    kRight = 265, kLeft = 266, kF1 = 278, kAltF4 = 793,
    kCtrlE = 1029, kCtrlG = 1031, kCtrlJ = 1034, kCtrlU = 1045, kCtrlV = 1046, kCtrlZ = 1050,
    kCtrlInsert = 1282, kCtrlDelete = 1283, kCtrlRight = 1289, kCtrlLeft = 1290,
    kShiftInsert = 2306,
};

struct Edit {
    LineEditor& e;

    void move(int delta)
    {
        if (delta) e.move_cursor(delta);
        e.cursor += delta;
    }
    // Draws without touching e.cursor, so the caller must account for the advance. The cast keeps
    // characters above 127 from reaching the callback as negative numbers.
    void put(int ch) { e.put_char(static_cast<unsigned char>(ch)); }

    // The new text replaces the line from column 0; cells of a longer old text are blanked.
    void set_line(const char* text)
    {
        move(-e.cursor);
        int n = static_cast<int>(std::min<size_t>(std::strlen(text), size_t(e.max_length)));
        std::memmove(e.text, text, size_t(n));
        for (int i = 0; i < n; ++i) put(e.text[i]);
        // With 10 old characters and 4 new ones, six blanks are drawn and the screen cursor goes
        // back by six.
        if (e.length > n) {
            for (int i = n; i < e.length; ++i) put(' ');
            e.move_cursor(n - e.length);
        }
        e.text[n] = 0;
        e.length = e.cursor = n;
        // A full line has no free cell after it, so the cursor rests on the last character: column
        // 4 when max_length is 5.
        if (e.max_length > 0 && e.cursor == e.max_length) move(-1);
    }

    // Reports the marked length first, then redraws the range, so that its cells are drawn again
    // with the mark gone. Without a mark hook only the range is cleared.
    void unmark()
    {
        if (e.mark && e.mark_end > e.mark_start) {
            e.mark(e.mark_end);
            move(e.mark_start - e.cursor);
            for (int i = e.mark_start; i < e.mark_end; ++i) put(e.text[i]);
            e.cursor = e.mark_end;
        }
        e.mark_start = e.mark_end = 0;
    }

    void insert(int ch)
    {
        // When the line is full nothing shifts, even in insert mode: the new character replaces
        // the one at the cursor.
        if (e.length < e.max_length) {
            if (!e.overwrite) {
                std::memmove(e.text + e.cursor + 1, e.text + e.cursor, size_t(e.length - e.cursor));
                ++e.length;
            } else if (e.cursor == e.length) {
                ++e.length;
            }
            e.text[e.length] = 0;
        }
        if (e.cursor >= e.max_length) return;
        e.text[e.cursor] = static_cast<char>(ch);
        put(ch);
        ++e.cursor;
        if (e.cursor == e.max_length) {
            e.move_cursor(-1);
            --e.cursor;
        }
        // Inserting b into "ac" at column 1 draws b, then c again, and steps back one cell to
        // column 2.
        if (!e.overwrite && e.cursor < e.length) {   // the characters after it moved right
            for (int i = e.cursor; i < e.length; ++i) put(e.text[i]);
            e.move_cursor(e.cursor - e.length);
        }
    }

    void erase()   // the character at the cursor
    {
        if (e.cursor >= e.length) return;
        // The count takes in the terminating zero. Deleting b from "abc" draws c and a blank over
        // the old last cell, then moves back two.
        std::memmove(e.text + e.cursor, e.text + e.cursor + 1, size_t(e.length - e.cursor));
        --e.length;
        for (int i = e.cursor; i < e.length; ++i) put(e.text[i]);
        put(' ');
        e.move_cursor(e.cursor - e.length - 1);
    }

    // A tab fills to the next multiple of 8, stopping at the last cell it can reach.
    void tab()
    {
        // From column 3 this makes five steps to column 8; from column 8 it goes on to 16. In
        // overwrite mode existing characters are passed over unchanged.
        do {
            if (e.cursor + 1 >= e.max_length) return;
            if (e.overwrite && e.cursor < e.length) move(1);
            else insert(' ');
        } while (e.cursor % 8);
    }

    // A line starting with byte 1 was deleted and is skipped. Meeting the first such line again
    // means the walk came full circle, which ends the search when only deleted lines remain.
    void recall(bool previous)
    {
        const char* first_deleted = nullptr;
        for (;;) {
            const char* line = previous ? history_previous(&e.history) : history_next(&e.history);
            if (!line) return;
            if (line[0] != 1) {
                set_line(line);
                return;
            }
            if (!first_deleted) first_deleted = line;
            else if (line == first_deleted) return;
        }
    }

    void delete_history_line()
    {
        LineHistory& h = e.history;
        if (h.ring && h.used > 0 && h.browse >= 0 && h.browse < h.used) h.ring[h.browse] = 1;
        set_line("");
    }

    void paste()
    {
        const char* text = g_clipboard();
        for (; text && *text && *text != '\n' && *text != '\r'; ++text) insert(static_cast<unsigned char>(*text));
    }
};

}  // namespace

extern "C" {

void line_editor_init(LineEditor* editor, const char* prompt, LineReadKey read_key,
                      LineMoveCursor move_cursor, LinePutChar put_char, LineMarkHook mark,
                      LineExtraKey extra_key)
{
    // Zeroing releases nothing, so an editor that already holds a history needs line_editor_free
    // first. The prompt is kept as a pointer and must outlive the edits.
    std::memset(editor, 0, sizeof *editor);
    history_init(&editor->history);
    editor->prompt = prompt;
    editor->read_key = read_key;
    editor->move_cursor = move_cursor;
    editor->put_char = put_char;
    editor->mark = mark;
    editor->extra_key = extra_key;
}

void line_editor_free(LineEditor* editor)
{
    history_free(&editor->history);
}

ClipboardText line_editor_set_clipboard(ClipboardText source)
{
    ClipboardText old = g_clipboard;
    g_clipboard = source ? source : no_clipboard_;
    return old;
}

/*
==================
line_edit

A size of 0 or 1 leaves room for no character.
==================
*/
int32_t line_edit(LineEditor* editor, char* buffer, int32_t size)
{
    LineEditor& e = *editor;
    Edit ed{e};
    // One byte is kept for the terminator and text holds 256: size 10 allows 9 characters, size
    // 300 allows 255.
    e.max_length = size <= 0 ? 0 : size <= 256 ? size - 1 : 255;
    e.escaped = 0;
    if (e.prompt)
        for (const char* p = e.prompt; *p; ++p) ed.put(*p);
    e.length = e.cursor = e.mark_start = e.mark_end = 0;
    e.text[0] = 0;
    if (buffer && size > 0 && buffer[0]) {
        char initial[256];
        std::snprintf(initial, sizeof initial, "%.*s", int(e.max_length), buffer);
        // Called before drawing, so the hook can affect how the starting text appears.
        if (e.mark) e.mark(1);
        ed.set_line(initial);
        e.mark_start = 0;
        e.mark_end = e.length;
        history_add(&e.history, e.text);
    }
    bool edited = false;
    int32_t key;
    for (;;) {
        key = e.read_key();
        bool finish = false;
        // F1 and Ctrl+Insert are handled before unmark, so they leave the mark in place.
        if (key == kF1) {
            if (e.extra_key) e.extra_key();
            continue;
        }
        if (key == kCtrlInsert) continue;
        ed.unmark();
        if (key == kShiftInsert) {
            ed.paste();
            continue;
        }
        bool known = true;
        if (key >= 32 && key <= 254) {
            // A character typed as the first editing key replaces the starting text; after a move
            // such as Home it is inserted instead.
            if (!edited) ed.set_line("");
            ed.insert(key);
        } else {
            switch (key) {
            case kBackspace:
                if (e.cursor > 0) {
                    ed.move(-1);
                    // Overwrite mode blanks the cell and keeps the length: "abc" with the cursor
                    // at 3 becomes "ab " with the cursor at 2.
                    if (e.overwrite) {
                        e.text[e.cursor] = ' ';
                        ed.put(' ');
                        e.move_cursor(-1);
                    } else {
                        ed.erase();
                    }
                }
                break;
            case kDelete: case kCtrlG: ed.erase(); break;
            case kTab: ed.tab(); break;
            case kEnter: case kCtrlJ: finish = true; break;
            case kEscape: case kAltF4: case kCtrlZ: e.escaped = 1; finish = true; break;
            case kHome: ed.move(-e.cursor); break;
            case kEnd: ed.move(e.length - e.cursor); break;
            case kRight:
                if (e.cursor < e.length && e.cursor < e.max_length - 1) ed.move(1);
                break;
            case kLeft:
                if (e.cursor > 0) ed.move(-1);
                break;
            case kCtrlRight: {
                auto can = [&] { return e.cursor < e.length && e.cursor < e.max_length - 1; };
                while (can() && e.text[e.cursor] != ' ') ed.move(1);
                while (can() && e.text[e.cursor] == ' ') ed.move(1);
                break;
            }
            // Spaces before the cursor are crossed first, then the word: in "ab  cd" column 4
            // leads to column 0.
            case kCtrlLeft:
                while (e.cursor > 0 && e.text[e.cursor - 1] == ' ') ed.move(-1);
                while (e.cursor > 0 && e.text[e.cursor - 1] != ' ') ed.move(-1);
                break;
            case kInsert: case kCtrlV: e.overwrite = !e.overwrite; break;
            case kUp: case kCtrlE: ed.recall(true); break;
            case kCtrlX: case kDown: ed.recall(false); break;
            case kCtrlDelete: ed.delete_history_line(); break;
            case kCtrlU: ed.set_line(""); break;
            default: known = false; break;
            }
        }
        // An unknown key leaves this unset, so the next character still replaces the starting
        // text.
        if (known) edited = true;
        if (finish) break;
    }
    ed.move(e.length - e.cursor);
    e.text[e.length] = 0;
    if (e.length > 0) history_add(&e.history, e.text);
    // The text is copied out after an escape key too; the returned key and escaped tell the caller
    // how the edit ended. Length is at most size - 1, so the terminator fits.
    if (buffer && size > 0) std::memcpy(buffer, e.text, size_t(e.length) + 1);
    return key;
}

}  // extern "C"
