#include "vyn/compiler/statements/for_collection.h"

#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

int for_container_kind(std::uint32_t container_type)
{
    // Packed bits have no element address for V to stand for.
    if (type_bit_elements(type_record(container_type))) return 0;
    switch (int k = static_cast<int>(type_kind(type_record(container_type)))) {
    case KIND_CSTRING:
    case KIND_STRING:   // their characters
    case KIND_ARRAY:
    case KIND_TYPE_ARRAY:
    case KIND_SET:
    case KIND_BITSET: return KIND_ARRAY;
    case KIND_REST32:
    case KIND_REST64:
    case KIND_TABLE:
    case KIND_LIST: return k;   // conf5: lists walk their cells
    default: return 0;
    }
}

std::uint32_t for_element_type(std::uint32_t container_type)
{
    const TypeRecord* t = type_record(container_type);
    // conf5: a list of no given element type holds values of any type.
    if (t && type_kind(t) == KIND_LIST && !t->element_type) return builtin_type_address(KIND_UNIV);
    // The characters of a text, as its index reads them.
    if (t && type_kind(t) == KIND_CSTRING) return builtin_type_address(KIND_UINT8);
    if (t && type_kind(t) == KIND_STRING && !t->element_type) return builtin_type_address(KIND_UINT8);
    return t ? t->element_type : 0;
}

bool for_untyped_variable()
{
    enum : std::uint32_t { KW_VAR = 134, KW_LOC = 136 };
    CompilerContext& c = cctx();
    if (c.token.kind != KW_VAR && c.token.kind != KW_LOC) return false;
    TokenNode* mark = token_mark(nullptr);
    next_token();
    if (c.token.kind == KW_VAR) next_token();
    bool named = token_is_name() && token_peek_kind() == TK_IN;
    if (!named) token_rewind(mark);
    token_unmark(mark);
    return named;
}

}  // namespace vyn
