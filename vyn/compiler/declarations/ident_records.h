// The compiler's view of identifier records: the runtime's records (identifier_tables.h) with
// the compiler's fields and flag bits, and the narrow lookup the front end uses.
#pragma once

#include <cstdint>

#include "vyn/runtime/identifier_tables.h"

namespace vyn {

// Fields: the compiler's "meaning" (type record, function descriptor, namespace record; a
// macro's formal count) is the record's data; its "data" (a variable's word, a macro's text) is
// the record's value; the declaration bits are the record's decl_bits.
inline std::uint32_t& ident_meaning(IdentRecord* r) { return r->data; }
inline std::uint32_t& ident_data(IdentRecord* r) { return r->value; }

// Flag bits of the compiler beside the tables' own. The tables' meanings hold for the bits they
// test (0x8, 0x10, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x4000, 0x10000, 0x20000, 0x40000,
// 0x200000, 0x4000002); the compiler's renamed and has-descriptor marks take free bits, and a
// private identifier carries the tables' private bit with its own.
enum : std::uint32_t {
    IDENT_HIDDEN          = IDENT_FORWARD,   // #hide: found only by lookups that ask for it
    IDENT_PRIVATE_DECL    = 0x00002000 | IDENT_PRIVATE,
    IDENT_STATIC_NS       = 0x00008000,      // static namespace; host module
    IDENT_FORWARD_TYPE    = 0x00080000,
    IDENT_IN_MODULE       = 0x00100000,
    IDENT_RENAMED         = 0x00800000,      // a `new` clause refers to it
    IDENT_MACRO_PARAMS    = 0x08000000,      // a macro defined with a parameter list
    IDENT_HAS_DESCRIPTOR  = 0x10000000,      // has a function descriptor
};

// Lookup in the local, then the current table; none when missing. mask IDENT_HIDDEN finds
// hidden words too.
IdentRecord* ident_lookup(const char* name, int kind = IDENT_KIND_ANY, std::uint32_t mask = 0);
// Lookup of a member of the class (its own or a base's), as a member access finds it.
IdentRecord* ident_lookup_member(std::uint32_t cls, const char* name, int kind);
// The found record (a macro's old body freed) or a new one.
IdentRecord* ident_lookup_or_new(const char* name, int kind, std::uint32_t flags);
IdentRecord* ident_make(const char* name, int kind, std::uint32_t flags);
void         ident_drop(const char* name, int kind, std::uint32_t flags);
void         ident_records_reset();   // forgets every table

// The shared text of a string literal (equal texts, one copy).
const char*  literal_intern(const char* text, int length);

}  // namespace vyn
