// Values of dynamic type: type sizes, strong references, element objects that carry a value with
// its type, log-variable records, and the small constructors of typed objects.
#pragma once

#include <cstdint>

namespace vyn {

struct TypeRecord;

// Sizes by kind: type_size 1, 2, 4 or 8 (other kinds: the record's size when positive, else 4;
// KIND_ANY takes the kind from the record); type_cell_size the size of a value held in a cell
// (kinds 23 to 32; flag 0x20 puts kinds 24, 31 and 32 back to type_size); vyn_type_size 8 for the
// two-cell kinds, else 4.
std::uint32_t type_size(std::uint32_t kind, std::uint32_t type);
std::uint32_t type_cell_size(std::uint32_t kind, std::uint32_t type, std::uint32_t flags);
std::uint32_t vyn_type_size(std::uint32_t kind);

// An element object: {flags, type word, value[, high word]}; its handle addresses the value.
enum : std::uint32_t {
    ELEMENT_RAW     = 0x8000000,
    ELEMENT_COUNTED = 0x40000000,   // its type is counted
    ELEMENT_OWN     = 0x2000000,    // an element holder with storage of its own
};

// References. The assignments take the variable's address.
void strong_incr(std::uint32_t object);   // interned names are left alone
void strong_decr(std::uint32_t object);   // deleted when its count and keep bit are clear
void strong_assign(std::uint32_t* variable, std::uint32_t object);
void raw_w_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value);
void raw_s_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value);
// A log-variable record {value, high word, type, flags} held by the variable: the record the
// variable holds stays alive while it is written.
void log_var_assign(std::uint32_t flags, std::uint32_t type, std::uint32_t variable, std::uint32_t value, std::uint32_t high);
// Stores the value into an element with the width of the element's type.
void dyn_el_assign(std::uint32_t element, std::uint32_t value, std::uint32_t high);
// Stores a value of an explicit type into the variable's element (reused when wide enough) and
// returns the element; typed_element makes one without a variable.
std::uint32_t typ_el_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value, std::uint32_t high);
std::uint32_t typed_element(std::uint32_t type_word, std::uint32_t value, std::uint32_t high);
void          element_free(std::uint32_t element);
// The value an object's first field or an element holds, masked to the type's width: the cell
// count (1 or 2), cells[0] the low and cells[1] the high word.
int dyn_ty_deref(std::uint32_t object, std::uint32_t cells[2]);
int dyn_el_deref(std::uint32_t element_type, std::uint32_t element, std::uint32_t cells[2]);

// A value of 1, 2, 4 or 8 bytes in memory (8: the low word first); value_load answers the cell
// count, cells[0] the low and cells[1] the high word, narrower values zero-extended.
void value_store(std::uint32_t at, std::uint32_t width, std::uint32_t low, std::uint32_t high);
int  value_load(std::uint32_t at, std::uint32_t width, std::uint32_t cells[2]);

// Constructors: the object's handle, allocated in the area of the area bits with the type word
// set (the type with those bits).
// A class object's reference fields of fixed-count array types hold their own new arrays.
std::uint32_t new_instance(std::uint32_t cls, std::uint32_t area_bits);
std::uint32_t new_of_type(std::uint32_t type, std::uint32_t area_bits);
std::uint32_t new_fixed(std::uint32_t type, std::uint32_t size, std::uint32_t area_bits);   // 12, 16, 24 or 28 bytes
// A script array type with a fixed element count (its elements stored in the object).
bool fixed_count_array(const TypeRecord* t);
std::uint32_t new_counted_holder(std::uint32_t size);   // a global plain block, count word 0x40000001

}  // namespace vyn
