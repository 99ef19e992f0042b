// What the emitter reads of the primitive registry: emission flags, variants (groups of the word
// list, or a record {flags with bit 0, plain, debug, checked}), the omit marker, the pattern bits
// classify_primitive sets, and the primitives the emitter names itself.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// Emission flags of a descriptor (effective flags: the descriptor's ORed with the caller's).
enum : std::uint32_t {
    PD_VARIANTS     = 0x1,        // a variants record {flags, plain, debug, checked, word}
    PD_INLINE       = 0x2,        // inlined when not longer than the inline limit
    PD_ALWAYS       = 0x4,        // always inlined
    PD_READS_TOP    = 0x10,       // reads the top through ECX, EDX or ESI at its start
    PD_ACC_0        = 0x20,
    PD_STATES_0     = 0x40,
    PD_KEEP         = 0x80,
    PD_CONSUMES     = 0x100,
    PD_ACC_1        = 0x200,
    PD_FLT_1        = 0x400,
    PD_FLT_2        = 0x800,
    PD_FLT_3        = 0x1000,
    PD_KEEP_CACHE   = 0x8000,
    PD_CHK_NULL     = 0x10000,
    PD_CHK_ZERO     = 0x20000,
    PD_JUMP         = 0x400000,
    PD_SUB_SP_START = 0x800000,
    PD_ADD_SP_START = 0x1000000,
    PD_LD_AX_START  = 0x2000000,
    PD_F_LD_START   = 0x4000000,
    PD_D_LD_START   = 0x8000000,
    PD_ST_AX_END    = 0x10000000,
    PD_F_ST_END     = 0x20000000,
    PD_D_ST_END     = 0x40000000,
};

// A variant that compiles to nothing: its flags word is all ones.
extern PrimitiveDescriptor primitive_omit;
inline bool is_omit(const PrimitiveDescriptor* d) { return d && d->flags == 0xFFFFFFFFu; }

// The three variants of a primitive; a null one does not exist.
struct Variants {
    const PrimitiveDescriptor* plain = nullptr;
    const PrimitiveDescriptor* debug = nullptr;
    const PrimitiveDescriptor* checked = nullptr;
    // Contains a code address: one variant is the omit marker or has that code.
    bool contains(std::uint32_t code) const;
};
// The variants d stands for: its own record (bit 0), or the group it is a member of. False for a
// primitive without variants.
bool variants_of(const PrimitiveDescriptor* d, Variants* v);

// Sets the pattern bits of a descriptor from the start and the end of its code (idempotent).
void classify_primitive(PrimitiveDescriptor* d);
// Every primitive of the word list classified, once per process.
void primitives_classify_all();

// The emitter's own primitives and the patterns, from the word list.
enum EmitterPrimitive {
    EP_POP, EP_PUSH, EP_DROP, EP_ACC_TEST,
    EP_LD_AX, EP_LD_CX, EP_LD_DX, EP_LD_SI, EP_ST_AX, EP_SUB_SP, EP_ADD_SP,
    EP_F_LD, EP_F_ST, EP_D_LD, EP_D_ST, EP_COUNT
};
const PrimitiveDescriptor& emitter_primitive(EmitterPrimitive which);

}  // namespace vyn
