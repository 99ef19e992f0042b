// Primitive descriptors by code address: the 512-bucket hash the emitter and the listing search,
// the omit marker, variants records, and the pattern bits classify_primitive sets.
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
    PD_PATTERN_BITS = 0x7F800010,
};

// A variant that compiles to nothing: its flags word is all ones.
extern PrimitiveDescriptor primitive_omit;
inline bool is_omit(const PrimitiveDescriptor* d) { return d && d->flags == 0xFFFFFFFFu; }
inline bool is_variants(const PrimitiveDescriptor* d) { return d && !is_omit(d) && (d->flags & PD_VARIANTS); }
inline const PrimitiveDescriptor* variant_plain(const PrimitiveDescriptor* v) { return reinterpret_cast<const PrimitiveDescriptor*>(v->code); }
inline const PrimitiveDescriptor* variant_debug(const PrimitiveDescriptor* v) { return reinterpret_cast<const PrimitiveDescriptor*>(v->size); }
inline const PrimitiveDescriptor* variant_checked(const PrimitiveDescriptor* v) { return reinterpret_cast<const PrimitiveDescriptor*>(v->reserved); }
// A variants record contains a code address when one of its variants is the omit marker or has it.
bool variants_contain(const PrimitiveDescriptor* v, std::uint32_t code);

// The hash: a descriptor under its code address, a variants record under each variant's (its
// variants are not entered apart: the record stands for them).
constexpr unsigned primitive_bucket(std::uint32_t code) { return (code >> 4) & 0x1FF; }
void primitive_index_add(PrimitiveDescriptor* d, const char* name);
void primitive_index_clear();
// The entries of code's bucket, oldest first; none past the end.
PrimitiveDescriptor* primitive_bucket_entry(std::uint32_t code, int i);
const char*          primitive_name(const PrimitiveDescriptor* d);   // "" when unknown

// Sets the pattern bits of a descriptor from the start and end of its code (once per descriptor).
void classify_primitive(PrimitiveDescriptor* d);

// The emitter's own primitives and the patterns (emitter_primitives.S), registered in the index
// and classified by primitive_index_add_emitter_set.
extern "C" PrimitiveDescriptor _vynRtPop_desc, _vynRtPush_desc, _vynRtDrop_desc, _vyRtChkAccZero_desc;
extern "C" PrimitiveDescriptor _vy_LD_AX_desc, _vy_LD_CX_desc, _vy_LD_DX_desc, _vy_LD_SI_desc, _vy_ST_AX_desc,
    _vy_SUB_SP_desc, _vy_ADD_SP_desc, _vy_F_LD_desc, _vy_F_ST_desc, _vy_D_LD_desc, _vy_D_ST_desc;
void primitive_index_add_emitter_set();

}  // namespace vyn
