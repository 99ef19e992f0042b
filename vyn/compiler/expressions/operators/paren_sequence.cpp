// A sequence in parentheses: each value but the last is computed in turn and dropped.
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_DROP = 209, PRIM_DROP_TWO = 229 };

bool two_cells_(int k) { return k == KIND_INT64 || k == KIND_UINT64 || k == KIND_DOUBLE || k == KIND_UNIV64; }

// The operand's text with its value dropped after it.
const char* dropped_(Operand* o)
{
    operand_value(o);
    if (!operand_has_text(o)) return "";
    int k = operand_kind(o);
    if (k == KIND_VOID) return o->text;
    return word_text_append("%s %C", o->text, two_cells_(k) ? PRIM_DROP_TWO : PRIM_DROP);
}

}  // namespace

Operand* paren_sequence(Operand* o)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    std::uint32_t comma = e.flags & EX_COMMA;
    e.flags &= ~EX_COMMA;
    Operand* r = parse_expression(0, o);
    while (!c.error && c.token.kind == TK_COMMA) {
        const char* before = dropped_(r);
        next_token();
        Operand next;
        operand_clear(&next);
        Operand* n = parse_expression(0, &next);
        if (c.error) break;
        operand_value(n);
        // An element left out has no value: the sequence would take a cell that is not there.
        // With the report taken, the sequence ends with the value before it.
        if (!operand_has_text(n)) {
            vyn_raise(-138);
            break;
        }
        if (*before) {
            // No literal any more: a conversion must not put the value's own text in its place.
            n->text = word_text_append("%s %s", before, n->text);
            n->token_flags &= ~TOKEN_CONSTANT;
            n->kind = TK_COMMA;
        }
        *o = *n;
        r = o;
    }
    e.flags |= comma;
    return r;
}

}  // namespace vyn
