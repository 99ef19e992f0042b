// Tables: hash tables of 32-bit keys (texts by their interned name) mapping to values of the
// table type's element type.
#pragma once

#include <cstdint>

// What the table word learnt of a text key it found missing from a table whose keys are texts
// (_vy_TBL_IND), for table_text_slot_missed, the C word it calls next: the String `key` (0: nothing
// learnt); `name`, the interned name of its text, missing from the table; none: the text (length
// characters, hash its name hash) is not interned.
extern "C" {
struct TableTextMiss {
    std::uint32_t key, name;
    const char*   chars;
    std::uint32_t length, hash;
};
extern TableTextMiss vyn_table_text_miss;
// The String type met last as a text key's type, a type record's address (1 before): its record's
// kind is checked again at each use.
extern std::uint32_t vyn_table_string_type;
}

namespace vyn {

// A table object's fields: its bucket array (0: none yet) and the bucket count, a power of two.
// The bucket array holds more cells after the buckets: the element count, a grown flag and the
// blocks the elements are carved from (freed together at clear and release); the buckets double
// when the elements exceed twice their count (without bound), so a table made with n buckets
// keeps their order (by (key >> 3) masked by the count) until then. A grown table spreads the
// key's bits over its buckets instead, still iterating bucket by bucket.
struct TableBody {
    std::uint32_t buckets;
    std::uint32_t count;
};

// An element, 24 bytes, first in its bucket when new. value is the field an iteration position
// and the index operator's address designate. A cleared element's kind is no longer
// TABLE_ELEMENT_KIND.
struct TableElement {
    std::uint32_t  kind;     // TABLE_ELEMENT_KIND
    std::uint32_t  type;     // the value's type
    std::uint32_t  value;
    std::uint32_t  high;     // second cell of a two-cell value
    TableElement*  next;
    std::uint32_t  key;
};
static_assert(sizeof(TableElement) == 24);

enum : std::uint32_t {
    TABLE_ELEMENT_KIND   = 2,
    TABLE_STD_BUCKETS    = 128,
    TABLE_MIN_BUCKETS    = 8,
    TABLE_MAX_BUCKETS    = 16384,
    TYPE_TWO_CELLS       = 0x2000,       // element type: 64-bit values
    TYPE_VALUE_NOT_OWNED = 0x20801000,   // element type: object values the table does not own
};

// Buckets for a requested size: the smallest power of two from 8 up that is at least n, at most
// 16384.
std::uint32_t table_bucket_count(std::int32_t n);

// Whether a value is a live table object; whether a position is the value field of an element.
// Values scripts hand to the table words are checked with these before they are used.
bool table_object(std::uint32_t table);
bool table_position_valid(std::uint32_t position);

// A new table of the type (0: the default table type) with its buckets; 0 when no table type is
// known.
std::uint32_t table_new(std::uint32_t type, std::uint32_t buckets);
// Gives an existing table (of any state) the bucket array for n buckets, dropping its elements.
void table_init(std::uint32_t table, std::uint32_t buckets);

// The key as the table keys it: a text (a String, or a C string that is not yet interned) of a
// table whose key type is textual becomes its interned name, one per text; anything else stays.
std::uint32_t table_key(std::uint32_t table, std::uint32_t key);

// The element of the key, or none.
TableElement* table_find(std::uint32_t table, std::uint32_t key);
// The address of the key's value, made (zero, or a new owned object) when missing. A null table
// reports "table object is NULL".
std::uint32_t table_slot(std::uint32_t table, std::uint32_t key);
// table_slot for a live table whose key type is textual.
std::uint32_t table_text_slot(std::uint32_t table, std::uint32_t key);
// table_text_slot for a key the table word found missing from the buckets of a live table whose
// keys are texts, as vyn_table_text_miss tells, nothing having run since.
std::uint32_t table_text_slot_missed(std::uint32_t table, std::uint32_t key);
// table_slot for a key known missing from a table with buckets whose keys are not texts.
std::uint32_t table_slot_missing(std::uint32_t table, std::uint32_t key);
// -1 when the key is present, else 0 (also for a null table).
std::uint32_t table_contains(std::uint32_t table, std::uint32_t key);
// Adds the key with the value (element type 0: the table's); false, leaving the old value, when
// the key is present.
bool table_add_typed(std::uint32_t table, std::uint32_t key, std::uint32_t type, std::uint32_t value, std::uint32_t high);
// A new element linked first in its bucket.
TableElement* table_element_new(std::uint32_t table, std::uint32_t type, std::uint32_t key, std::uint32_t bucket);
std::uint32_t table_size(std::uint32_t table);   // elements; 0 for none
bool table_wide_values(std::uint32_t table);      // its element type takes two cells

// Iteration: a position is the address of an element's value field, 0 when finished.
std::uint32_t table_iter_first(std::uint32_t table);
std::uint32_t table_iter_next(std::uint32_t table, std::uint32_t position);
std::uint32_t table_position_key(std::uint32_t position);     // 0 for none
std::uint32_t table_position_value(std::uint32_t position);   // 0 for none

// Every element freed (owned object values deleted); the buckets stay.
void table_clear(std::uint32_t table);
// Elements and (unless the table type marks it as not owned) the bucket array; not the object.
void table_release(std::uint32_t table);

// The declaration text of the Table methods, compiled at start-up.
const char* table_declarations();

}  // namespace vyn
