// Name hashing and the runtime's name tables: interned names, directives, string positions.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyn/runtime/name_chars.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/register_args.h"

// The interned names' pool while the names stand, else a value no pool id has.
extern "C" std::uint32_t vyn_names_pool_live;

namespace vyn {

std::uint32_t name_hash(const char* name, int length);   // length -1: up to the NUL

// Whether the NUL-terminated name is the length characters of text (compared in place).
inline bool name_is(const char* name, const char* text, int length)
{
    int i = 0;
    while (i < length && name[i] == text[i] && name[i]) ++i;
    return i == length && name[i] == 0;
}

// An interned name: a block of the names pool holding this record; the characters are always
// followed by a NUL, and equal names share one record, so comparing interned names is comparing
// addresses. The name's hash is kept in the aligned cell after the NUL.
struct InternedName {
    InternedName* next;
    std::uint32_t length;
    char          chars[1];
};

void          names_init();
void          names_free();
void          names_forget();   // the table dropped without freeing its blocks: the heap stops next
const char*   name_intern(const char* name, int length = -1);
InternedName* name_intern_record(const char* name, int length = -1);
// The same for characters known to lie outside every interned name (a String's buffer).
const char*   name_intern_copy(const char* chars, int length);
// The same for n characters known to lie outside every interned name, found in line (a table's
// text key): only a missing name costs a call.
[[gnu::always_inline]] inline const char* name_intern_text(const char* chars, std::uint32_t n);
// The same for the characters of a word buffer: at least eight bytes can be read at chars (the
// bytes past the length are not looked at).
const char*   name_intern_word(const char* chars, int length);
// The interned name of the length characters (such as name_intern_copy takes), or none: nothing
// is interned.
const char*   name_find_copy(const char* chars, std::uint32_t length);
bool          name_is_interned(const char* chars);
// Whether the pool (obj_pool_id of a block) is the interned names' pool.
inline bool names_pool_is(std::uint32_t pool) { return pool == vyn_names_pool_live; }

// The interned names' buckets (a power of two of them; none before names_init), for the lookups
// made in line (the table word's too).
struct NameBuckets {
    InternedName** heads;
    std::uint32_t  count;
};
extern "C" NameBuckets vyn_name_buckets;
// kNameHashTable's words, for the hash the table word computes.
extern "C" const NameHashTable vyn_name_hash_table;

// Whether a record's n characters are those at name: four to eight by two words, the second
// overlapping the first; any other count four at a time.
[[gnu::always_inline]] inline bool name_record_chars_equal_(const char* chars, const char* name, std::uint32_t n)
{
    if (n < 4 || n > 8) return name_chars_equal(chars, name, n);
    std::uint32_t a[2], b[2];
    std::memcpy(&a[0], chars, 4);
    std::memcpy(&a[1], chars + n - 4, 4);
    std::memcpy(&b[0], name, 4);
    std::memcpy(&b[1], name + n - 4, 4);
    return a[0] == b[0] && a[1] == b[1];
}

// The record of the n characters with their hash in the list from e, or none: the length and the
// stored hash (in the aligned cell after the NUL) are compared before any character.
[[gnu::always_inline]] inline InternedName* name_find_in_(InternedName* e, const char* name, std::uint32_t n, std::uint32_t hash)
{
    const std::uint32_t at = (n + 4) & ~3u;
    for (; e; e = e->next)
        if (e->length == n && *reinterpret_cast<const std::uint32_t*>(e->chars + at) == hash &&
            name_record_chars_equal_(e->chars, name, n))
            return e;
    return nullptr;
}

// The interned name of n characters outside every interned name with their hash, or none.
[[gnu::always_inline]] inline const char* name_find_text(const char* chars, std::uint32_t n, std::uint32_t hash)
{
    if (!vyn_name_buckets.heads) return nullptr;
    InternedName* e = name_find_in_(vyn_name_buckets.heads[hash & (vyn_name_buckets.count - 1)], chars, n, hash);
    return e ? e->chars : nullptr;
}

// The call for a name name_find_text found missing (or before names_init): interned with its hash.
VYN_REGISTER_ARGS const char* name_intern_missing_(const char* chars, std::uint32_t n, std::uint32_t hash);

[[gnu::always_inline]] inline const char* name_intern_text(const char* chars, std::uint32_t n)
{
    std::uint32_t hash = name_hash_of(chars, n);
    if (const char* name = name_find_text(chars, n, hash)) return name;
    return name_intern_missing_(chars, n, hash);
}

// Preprocessor directives: {next, value, length, name} entries in 16 buckets, in pool 0.
struct DirectiveEntry {
    DirectiveEntry* next;
    std::int32_t    value;
    std::uint32_t   length;
    char            name[1];
};
void            directive_table_new();
void            directive_table_free();
void            directive_table_forget();   // without freeing it
void            directive_add(const char* name, int value);
void            directives_add_standard();   // "if" 160 ... "debug" 176
DirectiveEntry* directive_find(const char* name, int length = -1);

// Source positions of interned string literals, keyed by the string's address.
struct PositionEntry {
    PositionEntry* next;
    std::uint32_t  position;   // the compiler's source position record, or 0
    std::uint32_t  address;
};
void           positions_init();
void           positions_free();
void           position_note(std::uint32_t address);   // unless present; position 0 outside debug mode or in built-in text
PositionEntry* position_find(std::uint32_t address);

}  // namespace vyn
