// The debugger's single-line editor: prompt, pre-filled text, insert and overwrite, moves by
// characters and words, history recall, paste. It draws nothing itself: all output goes through
// the caller's callbacks.
#pragma once

#include "vyn/support/rx_history.h"

#include <cstdint>

extern "C" {

typedef int32_t (*LineReadKey)(void);
typedef void (*LineMoveCursor)(int delta);        // relative, in cells
typedef void (*LinePutChar)(int ch);              // writes at the cursor and advances it
typedef void (*LineMarkHook)(int marked);         // nonzero before a pre-filled text; the marked length when the mark goes
typedef void (*LineExtraKey)(void);               // F1

// Invariants: 0 <= cursor <= length <= max_length <= 255; text[length] is 0; the marked range lies
// within the text.
struct LineEditor {
    const char*    prompt;
    LineReadKey    read_key;
    LineMoveCursor move_cursor;
    LinePutChar    put_char;
    LineMarkHook   mark;
    LineExtraKey   extra_key;
    int32_t        max_length;
    char           text[256];
    int32_t        length;
    int32_t        cursor;
    int32_t        overwrite;
    int32_t        escaped;     // the last edit ended with an escape key
    int32_t        mark_start;
    int32_t        mark_end;
    LineHistory    history;
};

void    line_editor_init(LineEditor* editor, const char* prompt, LineReadKey read_key,
                         LineMoveCursor move_cursor, LinePutChar put_char, LineMarkHook mark,
                         LineExtraKey extra_key);
int32_t line_edit(LineEditor* editor, char* buffer, int32_t size);   // the finishing key
void    line_editor_free(LineEditor* editor);

// The clipboard's text in code page 866 (null: empty). The default has no window layer to ask,
// so nothing is pasted.
typedef const char* (*ClipboardText)(void);
ClipboardText line_editor_set_clipboard(ClipboardText source);   // null: the default

}  // extern "C"
