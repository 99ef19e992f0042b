// The top level: statements outside any function are executed as they are read; a top-level block
// may declare locals, which live in a process-wide array of cells (local n is cell n) managed by
// a stack of block scopes. The compiler reads the tokens, declarations, expressions and statements
// (CompilerServicesI); this file opens and closes the scopes, finds the locals and runs `if` and
// `switch` bodies.
#pragma once

#include <cstdint>

#include "vyn/runtime/block_records.h"

namespace vyn {

// Capacity of the top-level cell array; a block whose cells would pass it is refused.
enum : std::uint32_t { TOP_LEVEL_CELLS = 1024 };

// The compiler's state that top-level execution reads and writes.
struct TopLevelContext {
    bool          skip = false;          // statements are read but not executed
    bool          pending[3] = {};       // transfers of the top-level jump statements under way
    const char*   keyword = nullptr;     // the keyword that began the statement being executed
    bool          locals_visible = false;
    std::uint32_t local_cells = 1;       // of the local found last: 2 for a 64-bit local
    std::uint32_t expression_context = 0;
};
TopLevelContext& top_level_context();

// The cells, the number in use and the depth (open scopes that own cells); the innermost scope.
std::uint32_t* top_cells();
std::uint32_t  top_cells_used();
std::uint32_t  top_depth();
BlockRecord*   top_block_head();
// Forgets every scope and cell and clears the context (the runtime's start-up).
void top_level_reset();

void top_block_open(BlockRecord* block);
// An open block whose locals grew by that many cells (a declaration after its first statement):
// they lie at the top of the cells in use.
void top_block_grow(BlockRecord* block, std::uint32_t cells);
void top_block_close(BlockRecord* block);
void top_block_release(BlockRecord* block);
void top_block_close_inner(BlockRecord* block);
// Closes the scopes linked in front of `outer` (an enclosing scope, or none for all): a jump past
// their frames is about to end them, and no scope may stay linked once its record is gone.
void top_blocks_close_to(const BlockRecord* outer);
// A block at the top level: linked in front, numbered, its declarations read, opened, its
// statements executed, closed; with brace, the closing brace is expected. A block whose cells
// would pass the capacity is refused ("top-level block needs %d cells, %d are free"); an error
// that unwinds the statements closes the block before it goes on to the enclosing guard.
void top_block_run(bool brace);
// The same around the caller's steps: declare fills the linked, not yet open record (names,
// cell_count; the cells from first_cell on are free), body runs while it is open.
using TopBlockStep = void (*)(BlockRecord* block, void* data);
void top_block_with(TopBlockStep declare, TopBlockStep body, void* data);

// The cell number of the innermost open local of that name, or -1; sets the local cell count.
int           top_local_find(const char* name, int length);
// "&L" while interpreting: the address of the named local's cell; an unknown name reports
// "undefined variable %'s in top level" (0 should the report return).
std::uint32_t top_local_address_of(const char* name);
// "&L" reading its name: pushes the address.
void          top_local_address();
// Reading a top-level local while interpreting: the name's address on the data stack is replaced
// by the value (two cells for a 64-bit local, the first cell on top). False when no such local.
bool          top_local_value(const char* name, int length);

// The label of a top-level switch, for, while or loop: a record of kind 0x201 for the current
// name token (consumed) unless one was given, else for a fresh "G$%d" name.
std::uint32_t top_statement_label(std::uint32_t label);
void          top_if();
void          top_switch_block();

}  // namespace vyn
