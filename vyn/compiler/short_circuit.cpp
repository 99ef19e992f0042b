#include "vyn/compiler/short_circuit.h"

#include "vyn/compiler/body_state.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/expression_state.h"
#include "vyn/compiler/statements.h"
#include "vyn/compiler/type_letters.h"
#include "vyn/compiler/word_text.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : int { JUMP_IF_TRUE = 3, JUMP_IF_FALSE = 4 };

// The operand's value compiled now and moved to the accumulator.
void compile_into_acc_(Operand* o)
{
    operand_value(o);
    text_run(o->text);
    compile_pop();
}

}  // namespace

bool short_circuit_applies(const OperatorSlot* slot)
{
    return (slot->level_flags & LVL_BOOLEAN) && (slot->token == TK_LOR || slot->token == TK_LAND) && body().active &&
           !expr_state().no_code;
}

void short_circuit_step(ShortCircuit& chain, const OperatorSlot* slot, Operand* left)
{
    int kind = slot->token == TK_LOR ? JUMP_IF_TRUE : JUMP_IF_FALSE;
    if (!chain.label) chain.label = body_label_new();
    compile_into_acc_(left);
    compile_acc_test();
    emit_placeholder(kind, chain.label);
    // A change of operator: the earlier exits go on to the rest of the chain.
    if (chain.kind && chain.kind != kind) {
        code_label();
        resolve_jumps(here(), chain.kind, chain.label);
    }
    chain.kind = kind;
}

void short_circuit_end(ShortCircuit& chain, Operand* last)
{
    compile_into_acc_(last);
    code_label();
    resolve_jumps(here(), chain.kind, chain.label);
    code_label();
    // Every path reaches here with the value tested last in the accumulator: non-zero is true.
    compile_push();
    last->text = word_text_append("0 %s", op_word_name(TK_NE, KIND_INT32));
    last->kind = chain.kind == JUMP_IF_TRUE ? TK_LOR : TK_LAND;
    last->value_kind = KIND_BOOL;
    last->type = kind_type(KIND_BOOL);
    last->state = 0x20;
    last->token_flags &= ~TOKEN_CONSTANT;
    last->flags &= ~OPF_CALL_VALUE;
    chain = ShortCircuit{};
}

}  // namespace vyn
