// Data space: the cells that made words name and that running scripts write, on pages that
// never hold code.
#pragma once

#include <cstdint>

namespace vyn {

// Zeroed, 4-aligned cells of at least `bytes` bytes (at least one cell), cut from heap blocks of
// pool 0. Code segments are whole pages of their own, so no cell ever shares a page with code: a
// store into a page that holds running code costs a pipeline flush (and much more under emulation).
std::uint32_t data_cells_alloc(std::uint32_t bytes);
void          data_cells_free(std::uint32_t cell);     // cells from data_cells_alloc, or 0
std::uint32_t data_cells_size(std::uint32_t cell);     // bytes usable at the cell
void          data_space_free();                       // every cell, with the code space

// Walks the heap blocks the cells are cut from: [low, high) per block.
void data_space_blocks(void (*visit)(std::uint32_t low, std::uint32_t high, void* context), void* context);

}  // namespace vyn
