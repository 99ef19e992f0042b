// Short-circuit `&&` and `||` inside function bodies: each operand but the last is compiled at
// once and tested, a false `&&` or a true `||` jumps to the chain's end, where the value tested
// last becomes the chain's `Bool`.
#pragma once

#include "vyn/compiler/operand.h"
#include "vyn/compiler/operator_table.h"

namespace vyn {

// One chain of one level parse; empty until its first operator.
struct ShortCircuit {
    const char* label = nullptr;   // names the chain's placeholders
    int         kind = 0;          // 3 (`||`: jne) or 4 (`&&`: je) of the placeholders recorded last
};

// Whether the slot's operator short-circuits here (a boolean `&&`/`||` while a body is compiled).
bool short_circuit_applies(const OperatorSlot* slot);
// At the operator: the left operand compiled and tested, its placeholder recorded.
void short_circuit_step(ShortCircuit& chain, const OperatorSlot* slot, Operand* left);
// At the level's end: the last operand compiled, the chain's jumps resolved here, and the operand
// becomes the `Bool` left on the data stack (its text converts the tested value).
void short_circuit_end(ShortCircuit& chain, Operand* last);

}  // namespace vyn
