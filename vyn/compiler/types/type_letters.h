// The basic types of the language (kind, name, flags, element kind, short name), the runtime
// word names built from type letters, the predefined macros and the operator-attribute words.
#pragma once

#include <cstdint>

namespace vyn {

enum : int { BASIC_KIND_COUNT = 46 };

struct BasicTypeEntry {
    int           kind;
    const char*   name;
    std::uint32_t flags;     // type flags above the kind byte
    int           element;   // element kind, -1 for none
    const char*   short_name;   // none for the kinds without one
};
// The table in kind order; kinds 42 and 44 have no entry.
const BasicTypeEntry* basic_type_table(int* count);
const BasicTypeEntry* basic_type_entry(int kind);   // none for a kind without a basic type
enum : std::uint32_t { TYPE_TWO_WORD = 0x2000 };     // two-cell values (flag of the table)

// The letters of each kind 0..45 (outside: 0).
char operand_letter(int kind);
char sign_letter(int kind);
char float_letter(int kind);

// Runtime word names; "" when the token kind has no template. The returned text lives until the
// next call of any of them.
const char* op_word_name(int token_kind, int kind);
const char* op_word_name2(int token_kind, int left_kind, int right_kind);
const char* assign_word_name(int token_kind, int kind);         // token kinds 26..35
const char* assign_word_name_typed(int token_kind, int kind);   // token kind 25 gives "$__TO"
const char* iter_word_name(int step, int kind);                  // 0 first, 1 next, 2 continue
enum : int { TOKEN_MATH_FIRST = 209, TOKEN_MATH_LAST = 213 };

// Predefined macros: name and body.
struct MacroEntry {
    const char* name;
    const char* body;
};
const MacroEntry* predefined_macro_table(int* count);

// Type aliases: alias name and the basic type's name.
struct AliasEntry {
    const char* alias;
    const char* type;
};
const AliasEntry* type_alias_table(int* count);

// Operator-attribute words and their values.
struct AttributeEntry {
    const char*   name;
    std::uint32_t value;
};
const AttributeEntry* operator_attribute_table(int* count);

}  // namespace vyn
