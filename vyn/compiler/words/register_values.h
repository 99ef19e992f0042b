// What EAX holds of the frame: a 32-bit local known to be in EAX at a point of straight code, so
// that its reload is dropped, and the loop form that keeps a for loop's variable in EAX across
// the turn (its slot written every turn, or only at the exit when the body is nothing but element
// stores indexed by it).
#pragma once

#include <cstdint>

#include "vyn/compiler/words/code_pieces.h"

namespace vyn {

// EAX holds the local at [ebp+disp] here, right after a label every way into which holds it.
// Valid until the next label.
void eax_local_promise(std::int32_t disp);

// The instruction just before here is a load of a local into EAX (mov eax,[ebp+disp]) that EAX
// already holds: it is taken back. True when it applied. Straight code since the promise is read
// instruction by instruction; anything not known to leave EAX and the local alone ends the knowledge.
bool eax_reload_drop();

// The code from `from` to here (an index's, written in one piece) begins with a load of a local
// into EAX (mov eax,[ebp+disp]) that EAX already holds at from: the load is taken out and the rest,
// straight code without relative fields, moved down. True when it applied.
bool eax_load_drop_at(std::uint32_t from);

// The frame local EAX holds here: true with its displacement when it is known.
bool eax_local_held(std::int32_t* disp);
// The code from start to here leaves EAX as it was and writes nothing in the frame (an element
// store into a global array's data): the straight code read goes over it. cell, count and good:
// those of the store's test (EaxSpan), when it has one.
void eax_kept_over(std::uint32_t start, std::uint32_t cell = 0, std::uint32_t count = 0, std::uint32_t good = 0);
// The code from `from` to here is nothing but such spans over EAX holding the local at disp (element
// stores indexed by it, which write it into its slot on their refused way before anything reads it).
bool eax_spans_only(std::uint32_t from, std::int32_t disp);

// A for loop whose test is one compare of a local in the frame with a number, the variable kept
// in EAX: the top path loads it after the false exit, the body starts with it in EAX and the
// bottom leaves it there before jumping back.
struct LoopVariable {
    std::int32_t  disp = 0;
    std::uint32_t number = 0;
    std::int32_t  bound = 0;   // with bounded: the bound is the local at [ebp+bound], not number
    bool          bounded = false;
    std::uint8_t  cc = 0;   // the short jcc taken when the test holds
    bool          kept = false;
};

// The test's code is `cmp dword [ebp+disp],imm` alone, or `mov eax,[ebp+disp]; cmp eax,[ebp+bound]`
// with another local as the bound (read again every turn): the variable and its compare. Debug
// code and unoptimized code never qualify.
LoopVariable loop_variable_of(const CodePiece& test, std::uint8_t if_false);
// mov eax,[ebp+disp]
void emit_local_to_eax(std::int32_t disp);
// mov eax,[ebp+disp] (opcode 8B) or mov [ebp+disp],eax (89) written at out: its length (3 or 6).
std::uint8_t eax_frame_move(std::uint8_t* out, std::uint8_t opcode, std::int32_t disp);
// The loop's bottom: the step (rewritten to work in EAX when it is an add or sub of a number or
// a local to the variable, else placed as it is and the variable loaded), the test as `cmp eax,imm` (or `cmp eax,[ebp+bound]`), the jump back to body while it holds. in_eax: the body's
// end holds the variable in EAX and nothing jumps to the step (its load is left out); stores_only:
// the body is that of eax_spans_only, so the variable is written once, at the exit; past (that of
// eax_stores_past_test, with stores_only): a variable from 0 up to the bound jumps back there.
void loop_variable_bottom(const LoopVariable& v, const CodePiece& step, std::uint32_t body, bool in_eax, bool stores_only,
                          std::uint32_t past);
// A loop testing `variable < bound` (0 < bound) whose body, from `from` to here, is element stores
// (eax_spans_only) that all test the array of one cell and a count of at least the bound: where
// the first store's test leads when it passes, else 0. A variable in 0 .. bound-1 passes the
// tests of all of them, and ECX still holds the array after the last.
std::uint32_t eax_stores_past_test(std::uint32_t from, const LoopVariable& v);

}  // namespace vyn
