#include "vyn/compiler/expressions/operators/inspection_operators.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/object_expressions.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : int { TK_DEFINED_OP = 60, TK_WEAK = 130, TK_STRONG = 142, TK_UNIV = 148, TK_RAW = 157, TK_FNC_ADDRESS_KIND = 199 };
enum : unsigned { PRIM_DEFINED = 17, PRIM_RAW_WEAK = 206, PRIM_RAW_STRONG = 207 };
constexpr std::uint32_t OPF_RAW_MARK = 0x10000;

// The operand becomes the operator's result kind (a function address keeps its own).
Operand* finish_(OperatorSlot* slot, Operand* o)
{
    if (o->kind != TK_FNC_ADDRESS_KIND) o->kind = slot->token;
    return o;
}

// `defined name`: "$DEFINED" reads the name after it and gives -1 when a word of that name exists.
Operand* defined_routine_(OperatorSlot* slot, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    strip_fetch(o);
    // Locals and parameters are no dictionary words: they are defined where they can be named.
    if (o->kind == TK_LOC_ID || o->kind == TK_ARG_ID) o->text = word_text_append("-1");
    else o->text = word_text_append("%C %s", PRIM_DEFINED, operand_has_text(o) ? o->text : o->name ? o->name : "");
    o->value_kind = KIND_BOOL;
    o->type = kind_type(KIND_BOOL);
    o->token_flags &= ~TOKEN_CONSTANT;
    o->flags &= ~(OPF_TO_CALL | OPF_TYPE_ALONE);
    o->state &= ~OPS_ADDRESS;
    if (o->word) o->word->flags |= 0x400;
    return finish_(slot, o);
}

Operand* univ_routine_(OperatorSlot* slot, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    o->flags |= OPF_UNTYPED;
    return finish_(slot, o);
}

Operand* raw_routine_(OperatorSlot* slot, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    o->flags |= OPF_RAW_MARK;
    o->attributes |= ATTR_RAW;
    return finish_(slot, o);
}

// A raw value boxed as a counted (strong) or weak reference owned as a new object would be.
Operand* reference_routine_(OperatorSlot* slot, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    if (!(o->flags & OPF_RAW_MARK) && !(o->attributes & ATTR_RAW)) return finish_(slot, o);
    bool strong = slot->token == TK_STRONG;
    operand_value(o);
    o->flags &= ~OPF_RAW_MARK;
    o->attributes = std::uint16_t((o->attributes & ~ATTR_RAW) | (strong ? ATTR_STRONG : ATTR_WEAK));
    o->text = word_text_append("%s %u %C", o->text, operand_type(o) | std::uint32_t(new_object_owner()),
                               strong ? PRIM_RAW_STRONG : PRIM_RAW_WEAK);
    return finish_(slot, o);
}

}  // namespace

void inspection_operators_install()
{
    prefix_routine_set(TK_DEFINED_OP, defined_routine_);
    prefix_routine_set(TK_UNIV, univ_routine_);
    prefix_routine_set(TK_RAW, raw_routine_);
    prefix_routine_set(TK_WEAK, reference_routine_);
    prefix_routine_set(TK_STRONG, reference_routine_);
}

}  // namespace vyn
