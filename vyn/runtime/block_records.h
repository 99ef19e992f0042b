// The compiler's record of a block with locals, as the top level and the local words read it. The
// compiler fills the declarations; the top level links, opens and closes it (top_level.h).
#pragma once

#include <cstdint>

namespace vyn {

enum : std::uint32_t {
    BLOCK_NAMES_MAX = 512,  // names (cells) of one block: the local words a block may have
    BLOCK_OWNED_MAX = 16,   // heap blocks one block owns
};

// Block flags.
enum : std::uint32_t {
    BLOCK_OWNS_CELLS = 0x4,
    BLOCK_OPEN       = 0x40,
    BLOCK_SAME_LEVEL = 0x100,   // opening it does not raise the block level
};

// Flags of a name: the name does not stand for a 64-bit local even when "$L" follows it; a goto
// back to a label above its declaration is to read the declaration again (the same local).
enum : std::uint16_t { BLOCK_NAME_SINGLE = 0x200, BLOCK_NAME_AGAIN = 0x400 };

// Made zeroed for the duration of the block. names: the interned names of the locals in
// declaration order, one per cell; the second cell of a 64-bit local is named "$L".
struct BlockRecord {
    BlockRecord*  outer;
    std::uint32_t flags;
    std::uint32_t number;
    std::uint32_t saved_level;
    std::uint32_t saved_locals_visible;
    std::uint32_t depth;
    std::uint32_t cell_count;
    std::uint32_t name_count;
    const char*   names[BLOCK_NAMES_MAX];
    std::uint16_t name_flags[BLOCK_NAMES_MAX];
    std::uint32_t owned_count;
    std::uint32_t owned[BLOCK_OWNED_MAX];   // heap payloads freed when the block releases its cells
    std::uint32_t first_cell;
};

}  // namespace vyn
