// The compiler's type records: constructors of plain, array-like, list, pointer and table types,
// array instances, the built-in types by kind, and the start-up that declares them.
#pragma once

#include <cstdint>

#include "vyn/runtime/type_records.h"

namespace vyn {

struct IdentRecord;

// Record kinds: which fields a new record has.
enum : int {
    RECORD_PLAIN = 11, RECORD_POINTER = 12, RECORD_ARRAY = 13, RECORD_CLASS = 14, RECORD_LIST = 15,
    RECORD_CLASS_LIKE = 17, RECORD_TABLE = 18, RECORD_ENUM = 19,
};
enum : std::uint32_t { DYNAMIC_ARRAY_SIZE = 24, POINTER_TYPE_SIZE = 12 };
// The flags of a type identifier made by a declaration or at start-up.
enum : std::uint32_t { IDENT_TYPE_FLAGS = 0x1001 };

// A new record named after the identifier (none: anonymous), of the type kind, given to the
// identifier as its meaning. Inside a block the name is "%s.%d" with a running number.
TypeRecord* make_type_record(IdentRecord* ident, int kind, int record_kind);
// The element part: flags 0x3010000, the element (Int32 when none), its size by kind and
// qualifiers, the count, and the size of the kinds that hold their elements.
void        set_element(TypeRecord* record, std::uint32_t element, std::uint32_t qualifiers, std::uint32_t count);
// The size of a value of the type stored under the qualifiers (inline: the whole value).
std::uint32_t value_size(std::uint32_t type, std::uint32_t qualifiers);
TypeRecord* list_type_of(IdentRecord* ident, std::uint32_t element);
TypeRecord* ptr_type_of(IdentRecord* ident, std::uint32_t element);
TypeRecord* table_type_of(IdentRecord* ident, std::uint32_t key, std::uint32_t element);
// The Array (count) or Table (key type) instance of the element, made on first use.
TypeRecord* array_instance(std::uint32_t key, std::uint32_t element, std::uint32_t count, std::uint32_t qualifiers);
// The qualified copy of a type for the extern (0x20000000) and raw key (0x1000) flags: the type
// itself when its flags have them already, else the copy named "%s$" with the letters X and R,
// made once, flagged 0x80000 with the type as its origin.
TypeRecord* derive_type_for(std::uint32_t type, std::uint32_t flags);
// A qualified copy of the type under the name (flagged 0x80000, the type as its origin).
TypeRecord* type_copy(std::uint32_t type, const char* name);
// A class record for a type word used before its class is declared (kind 31, flags 0x1010000),
// kept in the forward-class list until the class declaration takes it (forward_class_take).
TypeRecord* forward_class(IdentRecord* ident);
bool        forward_class_take(std::uint32_t record);   // false when it was not in the list
int         forward_class_count();
// An anonymous Array of count elements of the built-in type of the kind.
TypeRecord* make_anon_array_type(int kind, std::uint32_t count);
// Whether the address lies in a type record made since the last reset.
bool        type_record_holds(std::uint32_t address);
// Adds base to the bases of the record.
void        base_append(TypeRecord* record, std::uint32_t base);

// The built-in type, identifier and pointer type of a kind; none before builtins_create.
TypeRecord*  builtin_type(int kind);
IdentRecord* builtin_ident(int kind);
TypeRecord*  builtin_pointer(int kind);
std::uint32_t builtin_type_address(int kind);
// Records the type and identifier of a kind (the first type of a kind wins), and its pointer type.
void builtin_register(int kind, TypeRecord* type, IdentRecord* ident);
void builtin_register_pointer(int kind, TypeRecord* pointer);

// The language's built-in vocabulary: basic types with their list and pointer types, the built-in
// classes' bases, aliases, predefined constants and macros, the operator-attribute words; sets the
// error type cells. builtins_reset forgets the per-kind tables.
void builtins_create();
void builtins_reset();
// The operator-attribute value of a word, 0 when it is none.
std::uint32_t operator_attribute(const char* name);

}  // namespace vyn
