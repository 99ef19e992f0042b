// Short-circuit `&&` and `||` inside function bodies: each operand but the last is compiled at
// once and tested, a false `&&` or a true `||` jumps to the chain's end, where the value tested
// last becomes the chain's `Bool`.
//
// The chain's code lies out of line (side code the body's flow jumps over) as a subroutine that
// leaves the value on the data stack; the operand's text calls it. So the chain runs where its
// operand's text runs (call arguments run last to first), not where it was parsed.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/expressions/operators/operator_table.h"

namespace vyn {

// One chain of one level parse; empty until its first operator.
struct ShortCircuit {
    const char* label = nullptr;   // names the chain's placeholders
    int         kind = 0;          // 3 (`||`: jne) or 4 (`&&`: je) of the placeholders recorded last
    std::uint32_t over = 0;        // the jump field over the subroutine
    std::uint32_t entry = 0;       // the subroutine's address
};

// Whether the slot's operator short-circuits here (a boolean `&&`/`||` while a body is compiled).
bool short_circuit_applies(const OperatorSlot* slot);
// At the operator: the left operand compiled and tested, its placeholder recorded.
void short_circuit_step(ShortCircuit& chain, const OperatorSlot* slot, Operand* left);
// At the level's end: the last operand compiled, the chain's jumps resolved here, the subroutine
// closed, and the operand becomes the chain's `Bool` (its text calls the subroutine and converts
// the tested value).
void short_circuit_end(ShortCircuit& chain, Operand* last);
// A word of compiled text naming a chain's subroutine: compiles the call and answers 1, else 0.
int short_circuit_call_word(const char* name, int length);

}  // namespace vyn
