// The operand of the expression compiler: the value an expression yields and the word text that
// computes it.
#pragma once

#include <cstdint>
#include <cstring>

namespace vyn {

struct IdentRecord;

struct Operand {
    std::int32_t  kind;         // token kind describing it: literal, identifier, last operator ...
    std::uint8_t  value_kind;   // basic kind of the value
    std::uint8_t  more_words;   // conf5: cells a call of several results leaves beyond one
    std::uint16_t attributes;   // token attributes with the object qualifier bits
    std::uint32_t flags;        // OPF_*
    std::uint32_t state;        // OPS_*
    std::uint32_t token_flags;  // TOKEN_* of the token, updated by the operations
    const char*   text;         // word text leaving the value (or its address)
    const char*   text2;        // object of a member call, target of an assignment
    const char*   name;         // identifier as written (a literal's spelling)
    IdentRecord*  word;
    std::uint32_t type;         // type record; 0: the basic type of the value kind
    std::uint32_t auxiliary;    // namespace word that qualified the name
    std::uint32_t cls;          // class a member was found in
    std::uint32_t arg_type;
    std::uint32_t value[2];     // literal value: low word, high word
};
static_assert(sizeof(Operand) == 60);

enum : std::uint32_t {
    OPF_ELEMENT = 0x1, OPF_CALL_VALUE = 0x2, OPF_UNTYPED = 0x10, OPF_NO_OPERAND = 0x80,
    OPF_CTOR_ARGS = 0x200, OPF_AFTER_NEW = 0x400, OPF_DROP = 0x800, OPF_NO_DROP = 0x1000, OPF_TO_CALL = 0x4000,
    OPF_TYPE_ALONE = 0x20000, OPF_ADDRESS_TAKEN = 0x40000, OPF_NOTHING = 0x100000, OPF_CALL_WRITTEN = 0x200000,
    OPF_TYPE_AT_RUN = 0x8000000,   // a type operand whose text gives the type when it runs
    OPS_ADDRESS = 0x2, OPS_BOOL = 0x20, OPS_EXEC = 0x40, OPS_CALLED = 0x100,
    TOKEN_CONSTANT = 0x20000000,
    ATTR_OWNER_FNC = 0x1, ATTR_OWNER_TASK = 0x2, ATTR_CONST = 0x4, ATTR_INLINE = 0x20, ATTR_STRONG = 0x40,
    ATTR_WEAK = 0x80, ATTR_RAW = 0x100, ATTR_REFERENCE = 0x200,
};

// Cleared, both texts empty.
inline void operand_clear(Operand* o)
{
    std::memset(o, 0, sizeof *o);
    o->text = "";
    o->text2 = "";
}
inline bool operand_has_text(const Operand* o) { return o->text && *o->text; }

}  // namespace vyn
