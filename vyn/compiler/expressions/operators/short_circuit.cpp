#include "vyn/compiler/expressions/operators/short_circuit.h"

#include <cstring>
#include <unordered_set>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : int { JUMP_IF_TRUE = 3, JUMP_IF_FALSE = 4 };

// The text name of a subroutine is this prefix and its address in decimal.
constexpr char kCallPrefix[] = "$SC@";
constexpr int  kCallPrefixLength = sizeof kCallPrefix - 1;

// The addresses of the chains' subroutines: only these are called by name.
std::unordered_set<std::uint32_t>& entries_()
{
    static std::unordered_set<std::uint32_t> entries;
    return entries;
}

// The operand's value compiled now and moved to the accumulator: a real or 64-bit value as its
// truth cell.
void compile_into_acc_(Operand* o)
{
    operand_value(o);
    text_run(word_text_append("%s%s", o->text, truth_cell_suffix(operand_kind(o))));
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
    if (!chain.label) {
        chain.label = body_label_new();
        chain.over = side_code_begin();
        code_label();   // entered by calls from anywhere: no register states
        chain.entry = here();
        entries_().insert(chain.entry);
    }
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
    code_reserve(8);
    code_emit_byte(0xC3);   // ret
    side_code_end(chain.over);
    last->text = word_text_append("%s%u 0 %s", kCallPrefix, unsigned(chain.entry), op_word_name(TK_NE, KIND_INT32));
    last->kind = chain.kind == JUMP_IF_TRUE ? TK_LOR : TK_LAND;
    last->value_kind = KIND_BOOL;
    last->type = kind_type(KIND_BOOL);
    last->state = 0x20;
    last->token_flags &= ~TOKEN_CONSTANT;
    last->flags &= ~OPF_CALL_VALUE;
    chain = ShortCircuit{};
}

int short_circuit_call_word(const char* name, int length)
{
    if (length <= kCallPrefixLength || length > kCallPrefixLength + 10 || std::memcmp(name, kCallPrefix, kCallPrefixLength) != 0)
        return 0;
    std::uint32_t entry = 0;
    for (int i = kCallPrefixLength; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        entry = entry * 10 + std::uint32_t(name[i] - '0');
    }
    if (!entries_().count(entry)) return 0;
    code_reserve(8);
    emit_call(entry);
    return 1;
}

}  // namespace vyn
