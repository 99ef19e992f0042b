// The commonest instructions of generated code read at a glance, without the decoder: walks over
// finished code (jump threading, block checks) take these and leave the rest to the decoder.
#pragma once

#include <cstdint>

namespace vyn {

// Its length, its classification bits as the decoder gives them (X86Flag, x86_forward included)
// and the target of a relative call or jump (0 otherwise).
struct QuickInstruction {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t target = 0;
};

// True with the instruction at `at` when it is one of the common forms: ALU, test, mov, lea and
// shift forms on a ModRM operand, their immediate forms, pushes and pops, the long nops, ret, the
// FF group's forms other than far ones, relative call, jmp and jcc. False when only the decoder
// can tell. Reads the instruction's own bytes and at most its first two more.
bool quick_instruction(std::uint32_t at, QuickInstruction& out);

// Steps over a run of those common forms that neither transfer nor return (their flags are 0):
// the first instruction from `at` that is another form, or the first address at or past `end`.
std::uint32_t quick_skip_plain(std::uint32_t at, std::uint32_t end);

}  // namespace vyn
