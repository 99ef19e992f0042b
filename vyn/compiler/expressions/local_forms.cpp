/*
 * Helpers for declaring locals: they look ahead for the `virtual` prefix, turn storage bits into
 * qualifier bits, and let those bits decide how many cells a local takes and how its store target
 * is written. The prefix check leaves the token position as it was; only reading the prefix
 * consumes it. Array counts and the first object of a fixed-count array are handled apart, from
 * the type alone.
 */
#include "vyn/compiler/expressions/local_forms.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/object_expressions.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t { KW_VAR = 134, KW_LOC = 136, KW_VIRTUAL = 190 };
enum : std::uint32_t { Q_VIRTUAL_A = 0x200, Q_VIRTUAL_B = 0x400 };

// After `virtual`: a local declaration follows (var/loc, or a type and a name not before '(').
bool declaration_after_virtual_()
{
    CompilerContext& c = cctx();
    TokenNode* mark = token_mark(nullptr);
    next_token();
    bool paren = false;
    // A name before '(' declares a function, so it does not count as a local.
    bool local = c.token.kind == KW_VAR || c.token.kind == KW_LOC || (type_then_name(&paren) && !paren);
    // Back to `virtual`, so that local_prefix_read can still consume it.
    token_rewind(mark);
    token_unmark(mark);
    return local;
}

}  // namespace

bool local_prefix_starts() { return cctx().token.kind == KW_VIRTUAL && declaration_after_virtual_(); }

std::uint32_t local_prefix_read()
{
    if (!local_prefix_starts()) return 0;
    next_token();
    return STORE_VIRTUAL;
}

std::uint32_t local_qualifiers(std::uint32_t storage, std::uint32_t type)
{
    if (!(storage & (STORE_VIRTUAL | 0x40000))) return 0;
    return object_qualifiers(storage, type, 0, nullptr) & (Q_VIRTUAL_A | Q_VIRTUAL_B);
}

std::uint32_t local_cells(std::uint32_t type, std::uint32_t qualifiers)
{
    // Tested before the inline case: a pointer takes one cell however large its object is.
    if (qualifiers & Q_VIRTUAL_A) return 1;
    if (qualifiers & ELEM_INLINE) {
        // Rounds up to whole cells: 10 bytes give (10 + 3) / 4 = 3.
        std::uint32_t cells = (value_size(type, ELEM_INLINE) + 3) / 4;
        return cells ? cells : 1;
    }
    return value_size(type, 0) > 4 ? 2 : 1;
}

const char* local_target(const char* name, std::uint32_t qualifiers)
{
    return word_text_append((qualifiers & Q_VIRTUAL_A) ? "&L %s @" : "&L %s", name);
}

std::uint32_t local_count_suffix(std::uint32_t type, std::uint32_t storage)
{
    if (cctx().token.kind != TK_LSQUARE || !type_record(type)) return type;
    std::uint32_t instance = type_brackets_instance(type, storage);
    return instance ? instance : type;
}

bool fixed_array_type(std::uint32_t type)
{
    return fixed_count_array(type_record(type));
}

void fixed_array_new(const char* target, std::uint32_t type)
{
    if (!fixed_array_type(type)) return;
    // Word text written while the initial value is made is given back afterwards.
    char* mark = word_text().write;
    initial_value_new(target, type, new_object_owner());
    word_text().write = mark;
}

}  // namespace vyn
