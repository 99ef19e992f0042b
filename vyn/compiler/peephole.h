// Peephole optimiser: junction rules between inlined primitives, jump-chain following, and the
// body pass that threads the jumps of a finished function.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// Junction rules, for a primitive about to be inlined with effective flags: may take back the
// last bytes at here; gives the number of bytes at the start of the new primitive not to copy.
// Rules apply only at a contiguous junction (nothing written after the last inlined copy), except
// that a known accumulator never reloads EAX.
std::uint32_t junction_apply(const PrimitiveDescriptor* d, std::uint32_t flags);

// An integer compare just inlined (flag := a cc b, the flag left on the stack) that a branch on its
// flag follows: its flag materialisation is taken back and replaced by a pop that keeps the
// processor flags (LEA). Gives the short opcode of the jump taken when the flag is 0 (the inverse
// condition), or 0 when the code at here is not such a compare, or a label lies at here.
std::uint8_t compare_branch_fuse();

// Final target of the jump chain at code (EB, E9) under "jmp"; code itself without it. A chain
// that loops, or a forward stub's unpatched E9 00000000, ends the walk where it stands (a loop:
// at code).
std::uint32_t jump_final_target(std::uint32_t code);

// The body pass over [start, end) of one code segment under "body".
void thread_jumps(std::uint32_t start, std::uint32_t end, bool saveable);

// A finished function's code: its segments in order, [start, end) each.
struct CodeRange {
    std::uint32_t start;
    std::uint32_t end;
};
// Runs the body pass over each range with here saved and restored.
void function_jumps_thread(const CodeRange* ranges, int count, bool saveable);

}  // namespace vyn
