/*
 * Stores entered lines in a byte ring and hands them back for browsing. An add copies the line in
 * at write and moves browse there; the browsing calls then step browse from terminator to
 * terminator and fetch the text through line_at_. What they return points into the ring or its
 * scratch half, so a later add or another wrapped line can overwrite it.
 */
#include "vyn/support/rx_history.h"

#include "vyn/support/rx_pool.h"

#include <cstring>

namespace {

// The line starting at pos, copied out of the ring when it wraps round the ring's end.
const char* line_at_(LineHistory* h, int32_t pos)
{
    int32_t u = h->used;
    for (int32_t i = pos; i < u; ++i)
        if (!h->ring[i]) return h->ring + pos;
    // At most used bytes are copied, and used never exceeds the capacity, so the line fits in the
    // second half.
    char* scratch = h->ring + h->capacity;
    int32_t n = 0;
    for (int32_t p = pos; n < u; p = (p + 1) % u) {
        scratch[n++] = h->ring[p];
        if (!h->ring[p]) return scratch;
    }
    scratch[u - 1] = 0;
    return scratch;
}

}  // namespace

extern "C" {

LineHistory* history_init(LineHistory* record)
{
    bool owned = !record;
    if (owned) {
        record = static_cast<LineHistory*>(rx_alloc_hooks()->alloc(sizeof(LineHistory)));
        if (!record) return nullptr;
    }
    // Old contents are dropped without being freed, so a record that still holds a ring must go
    // through history_free first.
    std::memset(record, 0, sizeof *record);
    record->owned = owned;
    record->ring = static_cast<char*>(rx_alloc_hooks()->alloc(2 * HISTORY_CAPACITY));
    if (!record->ring) {
        if (owned) rx_alloc_hooks()->free(record);
        return nullptr;
    }
    std::memset(record->ring, 0, 2 * HISTORY_CAPACITY);
    record->capacity = HISTORY_CAPACITY;
    return record;
}

void history_free(LineHistory* record)
{
    if (!record) return;
    if (record->ring) rx_alloc_hooks()->free(record->ring);
    record->ring = nullptr;
    record->capacity = record->used = record->browse = record->write = 0;
    if (record->owned) rx_alloc_hooks()->free(record);
}

/*
==================
history_add
==================
*/
void history_add(LineHistory* h, const char* line)
{
    if (!h || !h->ring || !h->capacity || !line) return;
    for (int32_t pos = 0; pos < h->write;) {
        const char* stored = h->ring + pos;
        size_t n = strnlen(stored, static_cast<size_t>(h->write - pos));
        // The terminator must lie before write, so strcmp only sees a finished line. A repeated
        // line is not stored again and browse stays where it was.
        if (pos + static_cast<int32_t>(n) < h->write && std::strcmp(stored, line) == 0) return;
        pos += static_cast<int32_t>(n) + 1;
    }
    size_t n = std::strlen(line) + 1;
    if (n > static_cast<size_t>(h->capacity)) {   // keep the end of an over-long line
        // n counts the terminator: 5000 characters give 5001, the pointer skips 905, and the last
        // 4095 characters plus the terminator fill the ring.
        line += n - h->capacity;
        n = h->capacity;
    }
    for (size_t i = 0; i < n; ++i) {
        h->ring[h->write] = line[i];
        h->write = (h->write + 1) % h->capacity;
        if (h->used < h->capacity) ++h->used;
    }
    if (h->used < h->capacity) h->write = h->used;
    h->browse = h->write;
}

const char* history_previous(LineHistory* h)
{
    if (!h || !h->ring || !h->used) return nullptr;
    int32_t u = h->used;
    // browse - 1 is the terminator before the current line, so the search starts one byte earlier.
    // With "ab", "cd" stored, used and browse are 6: the scan runs from 4 back to the terminator
    // at 2, and browse becomes 3, the start of "cd".
    int32_t p = ((h->browse - 2) % u + u) % u;
    for (int32_t steps = 0; steps < u; ++steps) {
        if (!h->ring[p]) {
            h->browse = (p + 1) % u;
            return line_at_(h, h->browse);
        }
        if (p == h->write) return nullptr;
        p = (p - 1 + u) % u;
    }
    return nullptr;
}

const char* history_next(LineHistory* h)
{
    if (!h || !h->ring || !h->used) return nullptr;
    int32_t u = h->used;
    int32_t p = h->browse % u;
    for (int32_t steps = 0; steps < u && h->ring[p]; ++steps) p = (p + 1) % u;
    h->browse = (p + 1) % u;
    return line_at_(h, h->browse);
}

const char* history_each(LineHistory* h)
{
    if (!h || !h->ring || !h->used) return nullptr;
    // Reaching write ends a pass: null is returned once and the next call starts at 0. An add
    // leaves browse at write, so the first call after it returns null.
    if (h->browse == h->write) {
        h->browse = 0;
        return nullptr;
    }
    int32_t u = h->used;
    const char* line = line_at_(h, h->browse);
    int32_t p = h->browse;
    for (int32_t steps = 0; steps < u && h->ring[p]; ++steps) p = (p + 1) % u;
    h->browse = (p + 1) % u;
    // Below the capacity, wrapping to 0 means the last line was just read, so browse is set to the
    // end mark tested above.
    if (h->browse == 0 && h->used < h->capacity) h->browse = h->write;
    return line;
}

}  // extern "C"
