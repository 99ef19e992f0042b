// The code emitter: calls, jumps, compares, line markers and primitives written at the code
// pointer (here(), code_space.h). Displacements are relative to the end of the instruction;
// targets are absolute addresses.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine_state.h"

namespace vyn {

// Fixed instruction bytes written at the code pointer in place, as code_emit_byte writes each:
// the caller reserved their room.
inline void emit_listed(std::initializer_list<std::uint8_t> bytes)
{
    auto* p = reinterpret_cast<std::uint8_t*>(vyn_here);
    for (std::uint8_t b : bytes) *p++ = b;
    vyn_here = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

void emit_call(std::uint32_t target);   // E8 rel32, then reg_state_reset
// Short form when target - (instruction + 1) lies in -126..126, else the near form.
void emit_jmp(std::uint32_t target);    // EB rel8 or E9 rel32
void emit_je(std::uint32_t target);     // 74 rel8 or 0F 84 rel32
void emit_jne(std::uint32_t target);    // 75 rel8 or 0F 85 rel32
// Always near; the displacement field is the last 4 bytes (patch_rel32 fills it later).
void emit_jmp_near(std::uint32_t target);
void emit_je_near(std::uint32_t target);
void emit_jne_near(std::uint32_t target);
// EB or E9 at a given address, the code pointer unmoved; 2 or 5.
inline std::uint32_t write_jmp_at(std::uint32_t at, std::uint32_t target) { return emit_jump(at, target); }
// The same short-or-near rule for je (0x74) and jne (0x75) written at an address; 2 or 6.
std::uint32_t write_jcc_at(std::uint32_t at, std::uint8_t short_opcode, std::uint32_t target);
// A near form at an address: opcode (0x0F then second when second is not 0) and rel32; 5 or 6.
std::uint32_t write_near_at(std::uint32_t at, std::uint8_t opcode, std::uint8_t second, std::uint32_t target);
// Whether the short form at an address reaches the target.
bool short_reach(std::uint32_t at, std::uint32_t target);
void emit_cmp_eax_mem(std::uint32_t address);                  // 3B 05 address
void patch_rel32(std::uint32_t field, std::uint32_t target);   // nothing for a null field
// n bytes at an address filled with the fewest multi-byte nops (90, 66 90, 0F 1F 00, 0F 1F 40 00,
// 0F 1F 44 00 00, 66 0F 1F 44 00 00): what a shrunk jump leaves behind runs as one instruction.
void write_nops_at(std::uint32_t at, std::uint32_t n);

// A jump target or label at here: states unknown, the last line marker kept.
void code_label();
// A label no jump lands at (the start or end of inline block code): states unknown as at a label;
// counted apart, so that code reading straight over it knows no way comes in there.
void code_barrier();
// B9 record; E8 to the runtime's line primitive. Only while compiling a body with debug code on.
// A marker with nothing emitted since the previous one replaces it.
void emit_line_marker(std::uint32_t line_record);

// Primitives. compile_primitive returns the effective flags.
std::uint32_t compile_primitive(const PrimitiveDescriptor* d, std::uint32_t extra_flags);
void compile_pop();        // _vynRtPop with 0x306
void compile_push();       // _vynRtPush with 0x786
void compile_drop();       // _vynRtDrop with 0x46
void compile_acc_test();   // _vyRtChkAccZero
// A number of word text: EAX loaded with it (the shortest form) and pushed; its place is kept
// for the peephole rules that use the number as an immediate operand.
void compile_number(std::uint32_t value);
// The word whose code address is on top of the compile-time data stack (not popped); word is
// the record just looked up (or the word owning a primitive token), none when unknown.
void compile_word_at(const WordRecord* word);
void compile_word_address(std::uint32_t code, const WordRecord* word);   // the same, given the address
// Where a direct call to a function's code enters (function_body.cpp): past the test of the
// caller's task words when the frame is built in place (ESI loaded with the task here), else the
// address itself. Word is the function's word; none, or another word's, gives the address.
std::uint32_t direct_call_entry(std::uint32_t target, const WordRecord* word);
// After the call direct_call_entry led to: a label where a guard before the call joins.
void direct_call_end();
// The function entry whose inner entry point (of direct calls) an address is, or 0.
std::uint32_t function_entry_before(std::uint32_t address);

// The variant the pragmas choose: plain under "release", else debug under "debug", else the
// checked one when it carries the check that is on, else plain.
struct Variants;
const PrimitiveDescriptor* variant_choose(const Variants& variants);

// Inline limit in bytes (the "inline" pragma: "all" unlimited, "off" 0).
std::uint32_t inline_limit();

}  // namespace vyn
