// Aggregates: arrays (fixed and dynamic), Strings, C strings, class instances, lists and tables:
// their length, data, clearing, appending, comparing, copying and spreading onto the stack.
#pragma once

#include <cstdint>

namespace vyn {

struct TypeRecord;

// A dynamic array's fields: buffer, element count, capacity in bytes, aggregate flags. Boolean
// elements are packed: element n in word n / 32 at bit (n AND 31) XOR 7.
struct ArrayBody {
    std::uint32_t buffer;
    std::uint32_t count;
    std::uint32_t capacity;
    std::uint32_t flags;
};

// The kind of any value: its object's type kind, KIND_CSTRING for an interned name or a text
// that is no object, 0 for none.
std::uint32_t value_kind(std::uint32_t value);

// A container of packed bits: a BitSet or an array of Bit elements.
bool          type_bit_elements(const TypeRecord* t);
std::uint32_t aggregate_count(std::uint32_t object);   // "$N_ELS"
std::uint32_t aggregate_data(std::uint32_t object);    // "$ELS_P"
void          aggregate_clear(std::uint32_t object);   // "$CLR"
// "$APPEND": the value (8-byte elements: with the high word) at the end of a dynamic array;
// for a boolean array the old bit (-1 or 0), else 0.
std::int32_t  aggregate_append(std::uint32_t object, std::uint32_t value, std::uint32_t high);
int           aggregate_compare(std::uint32_t a, std::uint32_t b);
void          aggregate_copy(std::uint32_t* variable, std::uint32_t source);
std::uint32_t array_count_of(std::uint32_t variable);
// Array iteration ("$A_FIRST", "$A_NEXT", "$A_CONT"; element_words_native.cpp): step 0 puts the
// first element's address into the cursor, 1 advances it by the element size, 2 tells whether it
// still lies on an element (else it becomes 0).
bool          array_iterate(int step, std::uint32_t aggregate, std::uint32_t* cursor);
// Where a walk (for-in) over the value of a list or table variable starts: the list's first cell
// ("$K_FIRST"), the position of the table's first element; 0 for a value that is no list or no
// table (a Univ or a broken text may leave any value), walked as an empty one.
std::uint32_t list_first_cell(std::uint32_t value);
std::uint32_t table_walk_first(std::uint32_t value);
// Every element of an array, the last first, so that the first is pushed last (booleans as 255
// or 0, 8-byte elements as the high then the low word, which ends on top); anything else is
// pushed unchanged. Pushes nothing and answers false when that takes more than room cells.
bool          aggregate_spread(std::uint32_t aggregate, void (*push)(std::uint32_t cell, void* context), void* context,
                               std::uint32_t room = 0xFFFFFFFFu);

}  // namespace vyn
