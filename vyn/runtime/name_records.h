// New interned-name records made in line: for the name table itself and for the table word's
// missed text keys, which know the name is missing and its hash.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

// The interned names' pool and their number; the buckets double once the number exceeds twice
// their count (names_grow).
struct NameRecords {
    int           pool;
    std::uint32_t count;
};
extern "C" NameRecords vyn_name_records;   // read by the table word's add
void names_grow();

// A record keeps its name's hash in the cell after its characters and NUL.
inline std::uint32_t& name_hash_cell(char* chars, std::uint32_t n) { return *reinterpret_cast<std::uint32_t*>(chars + ((n + 4) & ~3u)); }

// The n characters of a new record's name; only those n are read. Up to 16 of them are copied by
// words without a call, the last word overlapping the one before it.
inline void name_record_chars_copy(char* to, const char* from, std::uint32_t n)
{
    auto word = [&](std::uint32_t at) { std::memcpy(to + at, from + at, 4); };
    if (n >= 4 && n <= 8) {
        word(0);
        word(n - 4);
    } else if (n > 8 && n <= 16) {
        word(0);
        word(4);
        word(n - 8);
        word(n - 4);
    } else if (n < 4) {
        if (n > 0) to[0] = from[0];
        if (n > 1) to[1] = from[1];
        if (n > 2) to[2] = from[2];
    } else {
        std::memcpy(to, from, n);
    }
}

// A new record of the n characters with their hash, first in the list at head (a bucket of the
// names, which stand).
[[gnu::always_inline]] inline InternedName* name_record_new(const char* name, std::uint32_t n, std::uint32_t hash, InternedName** head)
{
    std::uint32_t p = pool_alloc_plain(vyn_name_records.pool, 8 + ((n + 4) & ~3u) + 4);
    if (!p) vyn_no_memory();
    InternedName* e = reinterpret_cast<InternedName*>(p);
    e->length = n;
    name_record_chars_copy(e->chars, name, n);
    e->chars[n] = 0;
    name_hash_cell(e->chars, n) = hash;
    e->next = *head;
    *head = e;
    if (++vyn_name_records.count > 2 * vyn_name_buckets.count) names_grow();
    return e;
}

// The interned name of n characters found missing with their hash, the names standing.
[[gnu::always_inline]] inline const char* name_missing_new(const char* chars, std::uint32_t n, std::uint32_t hash)
{
    return name_record_new(chars, n, hash, &vyn_name_buckets.heads[hash & (vyn_name_buckets.count - 1)])->chars;
}

}  // namespace vyn
