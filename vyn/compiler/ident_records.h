// The compiler's identifier records and the narrow lookup it uses, over the hashed identifier
// tables of the runtime.
#pragma once

#include <cstdint>

namespace vyn {

// One identifier (32 bytes). The record is the runtime's: meaning is its data, data its value,
// and the declaration bits live in its spare half-word.
struct IdentRecord {
    IdentRecord*  next;       // bucket chain
    void*         meaning;    // type record, function descriptor or namespace record
    void*         data;       // dictionary entry of a variable or constant, or a macro's text
    IdentRecord*  owner;      // class or namespace record; none: global
    const char*   name;       // interned: equal names are equal pointers
    std::uint32_t flags;      // IDENT_*
    std::uint16_t decl_bits;  // storage qualifiers of the declaration
    std::uint8_t  kind;       // the token kind the lexer gives for it
    std::uint8_t  level;      // block depth of the declaration
    void*         position;   // source position of the declaration under debug information
};
static_assert(sizeof(IdentRecord) == 32);

// Identifier flag bits. The tables' own meanings hold for the bits they test (0x8, 0x10, 0x100,
// 0x200, 0x400, 0x800 forward, 0x1000, 0x4000 owns data, 0x10000, 0x20000, 0x40000, 0x200000 and
// 0x4000002); the compiler's renamed and has-descriptor marks take free bits, and a private
// identifier carries the tables' private bit with its own.
enum : std::uint32_t {
    IDENT_UNKNOWN_WORD   = 0x00000001,   // made from an unknown word
    IDENT_TEMPLATE       = 0x00000002,
    IDENT_PRIVATE_LOOKUP = 0x00000100,   // the tables' private bit
    IDENT_FORWARD        = 0x00000800,
    IDENT_PROTECTED      = 0x00001000,
    IDENT_PRIVATE        = 0x00002000 | IDENT_PRIVATE_LOOKUP,
    IDENT_OWNS_DATA      = 0x00004000,
    IDENT_STATIC_NS      = 0x00008000,   // static namespace; host module
    IDENT_FORWARD_TYPE   = 0x00080000,
    IDENT_IN_MODULE      = 0x00100000,
    IDENT_RENAMED        = 0x00800000,   // a `new` clause refers to it
    IDENT_BUILTIN        = 0x02000000,
    IDENT_MACRO_PARAMS   = 0x08000000,   // a macro defined with a parameter list
    IDENT_HAS_DESCRIPTOR = 0x10000000,   // has a function descriptor
    IDENT_HIDDEN_LOOKUP  = 0x00000800,   // lookup mask: find hidden words too
};

enum { IDENT_ANY_KIND = 255 };

// Lookup, local table first; none when missing.
IdentRecord* ident_lookup(const char* name, int kind = IDENT_ANY_KIND, std::uint32_t mask = 0);
// The found record (a macro's old body freed) or a new one.
IdentRecord* ident_lookup_or_new(const char* name, int kind, std::uint32_t flags);
IdentRecord* ident_make(const char* name, int kind, std::uint32_t flags);
void         ident_drop(const char* name, int kind, std::uint32_t flags);
void         ident_records_reset();   // forgets every record

// The shared text of a string literal (equal texts, one copy), counted as a use.
const char*  literal_intern(const char* text, int length);

}  // namespace vyn
