// The ring of previously entered lines that the line editor browses.
#pragma once

#include <cstdint>

extern "C" {

// Zero-terminated lines one after another in a byte ring; writing wraps at the capacity and
// overwrites the oldest lines. Positions wrap modulo used, the bytes in use (at most the
// capacity; below it the write position equals used). The block holds the ring followed by as
// many bytes again, where a line that wraps round the ring's end is handed out in one piece.
struct LineHistory {
    int32_t capacity;   // 4096, 0 when the ring could not be allocated
    int32_t used;
    int32_t browse;
    int32_t write;
    int32_t owned;      // the record itself came from history_init
    char*   ring;
};

enum { HISTORY_CAPACITY = 4096 };

LineHistory* history_init(LineHistory* record);   // null record: one is allocated
void         history_free(LineHistory* record);
void         history_add(LineHistory* record, const char* line);
const char*  history_previous(LineHistory* record);
const char*  history_next(LineHistory* record);
const char*  history_each(LineHistory* record);

}  // extern "C"
