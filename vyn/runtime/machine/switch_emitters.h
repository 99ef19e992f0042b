// The code pieces of a compiled switch, and the jump optimization of a finished function.
#pragma once

#include <cstdint>

namespace vyn {

struct BlockRecord;

enum : std::uint32_t { OPTIMIZE_JUMPS = 0x100 };   // "optimize": jump optimization of finished functions

// Stores the top cell into the switch block's first local (its hidden selector); the slot.
std::int32_t switch_selector_store(const BlockRecord& block);
// Compares the selector in the slot with the popped cell, flags left for a conditional jump. The
// slot is not loaded into ESI again while the register-reuse option holds it there.
void switch_case_compare(std::int32_t slot);
// With "optimize" bit 0x100: runs the compiler's jump optimizer over the used code of each code
// segment of the function, with the optimizer's state cleared and "here" kept.
void jump_optimize_function(std::uint32_t function);

}  // namespace vyn
