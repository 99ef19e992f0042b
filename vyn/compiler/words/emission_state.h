// The emitter's state between two pieces of code: what EAX, ST(0) and ESI hold, the last compiled
// primitive, the last debug line marker. One per compiler.
#pragma once

#include <cstdint>

#include "vyn/compiler/source/compiler_context.h"

namespace vyn {

struct PrimitiveDescriptor;

// Bits of the "optimize" pragma.
enum : std::uint32_t {
    OPT_ACC   = 0x10,    // accumulator store removed at a junction
    OPT_LOC   = 0x20,    // local-variable cache
    OPT_FLOAT = 0x40,    // float and double junction rules
    OPT_JMP   = 0x80,    // jump chains followed when a word's address is taken
    OPT_BODY  = 0x100,   // the body pass over a finished function
    OPT_ON    = 0x1F0,
    OPT_ALL   = 0x7FFFFFF0,
};

// The local cache when ESI's slot is unknown: the runtime's ESI_NONE, never a slot (block locals
// have negative slots, so -1 is a real one).
constexpr std::int32_t LOCAL_CACHE_NONE = INT32_MIN;

// A value pushed by code at [start, end): a number (compile_number), a 32-bit local loaded from
// [ebp+disp] (checked by its bytes when used), a 32-bit global loaded from its data cell (number
// holds the cell), or a value the operand rules computed in EAX. The code of all but locals is
// kept to check that it is still there, intact.
enum : std::uint8_t { VALUE_NUMBER = 1, VALUE_LOCAL, VALUE_COMPUTED, VALUE_GLOBAL };
struct ValueMark {
    std::uint8_t  kind;
    std::uint8_t  length;     // of the code kept
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t number;
    std::uint8_t  code[48];
};

// A double pushed by the code at [start, end), by kind: a local loaded from [ebp+disp] (all the
// code), an array's element (the last 15 bytes load it from [ecx+eax*8]
// and push it, the code before them addresses it) or a value the double rules
// computed in ST(0) (the last 5 bytes push it: sub ebx,8; fstp qword [ebx]). Locals and elements
// may be any 64-bit value: only a double word that takes them reads them through the x87 unit.
// The code kept (from start; a local's is read instead) is checked when used.
enum : std::uint8_t { DOUBLE_LOCAL = 1, DOUBLE_ELEMENT, DOUBLE_COMPUTED };
struct DoubleMark {
    std::uint8_t  kind;
    std::uint8_t  length;           // of the code kept
    std::uint8_t  depth;            // x87 registers the code uses at most, its value's included
    std::uint8_t  pops;             // doubles the code takes from the data stack below its start
    bool          movable;          // the code is independent of where it stands and of what comes before it, calls nothing
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t origin;           // an element's: where the code of its index began, 0 unknown
    std::uint8_t  code[120];
};

// regs: code from start to end that leaves EAX holding the local at [ebp+disp] (labels: placed then).
struct EaxSpan {
    std::uint32_t start = 0, end = 0, labels = 0;
    std::int32_t  disp = 0;
    std::uint8_t  code[64] = {};   // its bytes, checked when used
    // An element store starting with the array's load into ECX from cell and one test of it and
    // the index below count; good: the store, reached with both held (0: not such a store).
    std::uint32_t cell = 0, count = 0, good = 0;
};

struct EmissionState {
    int           acc = 0;           // 1: EAX holds the value last moved between EAX and the top cell
    int           flt = 0;           // 0 none, 1, 2 a float in ST(0) equal to the top, 3 a double
    std::int32_t  local_cache = LOCAL_CACHE_NONE;  // the local slot ESI holds
    const PrimitiveDescriptor* last = nullptr;   // last compiled primitive
    std::uint32_t last_start = 0;    // where its copy or its call starts
    std::uint32_t last_end = 0;      // the code pointer right after its inlined copy; 0 when called
    std::uint32_t marker_at = 0;     // the last line marker, 0 when none may be replaced
    std::uint32_t marker_record = 0; // the line record it names
    std::uint32_t label_at = 0;      // where the last label was placed (jumps may land there)
    // The last number of word text compiled (compile_number): its load of EAX and push span
    // [literal_start, literal_end).
    std::uint32_t literal_start = 0;
    std::uint32_t literal_end = 0;
    std::uint32_t literal_value = 0;
    // Where the last inlined copy began right after a push of EAX ending the copy before it
    // (contiguous, no label between): that push's position, else 0.
    std::uint32_t push_before_last = 0;
    // exprs: the simple values pushed by the code right before here, oldest first (operand_rules.cpp).
    ValueMark     values[4] = {};
    int           value_count = 0;
    // A compare the operand rules computed into EAX and pushed: where its SETcc starts, its end.
    std::uint32_t compare_at = 0;
    std::uint32_t compare_end = 0;
    // The doubles pushed by the code right before here, oldest first (double_rules.cpp).
    DoubleMark    doubles[4] = {};
    int           double_count = 0;
    // The last call of a global's address word: where it starts, the global's data cell.
    std::uint32_t global_call_at = 0;
    std::uint32_t global_cell = 0;
    std::uint32_t labels = 0;        // blocks: labels placed so far (none since a point: no jump lands after it)
    std::uint32_t barriers = 0;      // those of them no jump lands at (code_barrier)
    // regs: EAX holds the local at [ebp+eax_disp] at eax_at, with eax_labels labels placed then.
    std::uint32_t eax_at = 0;
    std::uint32_t eax_labels = 0;
    std::int32_t  eax_disp = 0;
    EaxSpan       eax_spans[4] = {};
    // elems: the array in the frame slot at tested_disp passed a test against null: the code at
    // tested_at, from the array's load up to where the test passes (kept to check that it is still
    // there, intact), with tested_labels labels placed then, barriers not counted (element_code.cpp).
    std::uint32_t tested_at = 0;
    std::uint32_t tested_labels = 0;
    std::int32_t  tested_disp = 0;
    std::uint8_t  tested_length = 0;
    std::uint8_t  tested_code[48] = {};
    // elems: ECX holds the array of the frame slot at ecx_disp from ecx_at on (where an element
    // code's test passes, either way), the last bytes before it kept in ecx_code to check that it
    // is still there; ecx_labels as tested_labels.
    std::uint32_t ecx_at = 0;
    std::uint32_t ecx_labels = 0;
    std::int32_t  ecx_disp = 0;
    std::uint8_t  ecx_code[16] = {};
    // elems: the last two element fetches of held arrays pushed their values at pushed_at (sub
    // ebx,4; mov [ebx],eax; the latest first) with pushed_labels labels placed then (pushed_to_edx).
    // fetched_at: where each fetch (mov, movzx or lea eax,[ecx+eax*size]) begins, right before its
    // push; 0 when the code before the push is not known to be that fetch.
    std::uint32_t pushed_at[2] = {};
    std::uint32_t pushed_labels[2] = {};
    std::uint32_t fetched_at[2] = {};
};

// The pragma block the back end reads: the compiler context's.
inline PragmaBlock& back_end_pragmas() { return cctx().pragmas; }
// The one state (the emitter's), read on every primitive and fusion step: reached without a call.
extern EmissionState g_emission;
inline EmissionState& emission() { return g_emission; }

// Accumulator, float and local-cache states unknown: at every label, jump target and call.
void reg_state_reset();

}  // namespace vyn
