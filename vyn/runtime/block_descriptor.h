// The runtime descriptor of a block with locals, made by the compiler when the block's entry code
// is emitted and passed to the block words; the task's dyn_blk_hd names the innermost open one.
// The release services, the debugger and task saves read it.
#pragma once

#include <cstdint>

namespace vyn {

enum : std::uint32_t {
    BLOCK_DESC_STRONG = 0x2,   // a slot holds a strong reference (attribute 0x40)
};
enum : std::uint16_t { SLOT_STRONG = 0x40 };   // slot attribute: a strong reference

// Heap record (script heap, zeroed). The four slot arrays run parallel and end with an empty
// name and attribute 0; a name beginning with '$' is a hidden cell (the high cell "$L" of a 64-bit
// variable, a hidden selector). level is the block level its frame opens, and outer the enclosing
// block's descriptor at entry, so the chain from dyn_blk_hd holds every open block, levels
// descending.
struct BlockDescriptor {
    const BlockDescriptor* outer;        // link
    std::uint32_t          function;     // the owning function record
    std::uint32_t          number;       // block sequence number in the function
    std::uint32_t          first_slot;   // the function's slots in use before the block
    std::uint32_t          count;        // slots described
    std::uint32_t          total_slots;  // the function's slots in use with the block
    std::int32_t           level;        // depth: 1 for the outermost block with a frame
    std::uint32_t          flags;        // BLOCK_DESC_ bits
    const char**           names;
    const std::uint32_t*   types;
    const std::uint16_t*   attributes;
    const std::int32_t*    offsets;      // byte offset of each slot from the call's EBP
    std::uint32_t          cells;        // cells of the block frame after its size cell
};

}  // namespace vyn
