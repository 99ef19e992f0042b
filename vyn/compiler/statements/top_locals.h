// Locals of a top-level block: declarations at the block's start (or in a for head) become
// identifiers of kind "<loc id>" whose cells are the block's; their operands address the cell
// with "&L name".
#pragma once

#include <cstdint>

#include "vyn/runtime/block_records.h"

namespace vyn {

// Reads the declarations at the current token into the block, which is linked but not yet open:
// each name gets its cells (two for a 64-bit value), zeroed, then its initial value. Stops at the
// first token that begins no declaration; with single, after one declaration.
void top_local_declarations(BlockRecord* block, bool single);
// A declaration in the middle of the open innermost block (after its first statement): its locals
// join the block. False, reading nothing, when no local declaration starts here (a function
// definition is none).
bool top_local_declarations_more(BlockRecord* block);
// A goto back to a label of the open block whose names numbered from on came after the label: their
// declarations, read again, give the same locals anew.
void top_local_names_again(BlockRecord* block, std::uint32_t from);
// One local of the type and qualifiers (local_forms.h) in the block, without initial value: its
// first cell (zeroed), or none when it was refused. name: interned (top_local_name).
std::uint32_t* top_local_declare(BlockRecord* block, const char* name, std::uint32_t type, std::uint32_t qualifiers = 0);
// The interned name a token gives a new top-level local. No identifier record is made for an
// unknown name: the block's text is read again on each pass of a top-level loop.
struct Token;
const char* top_local_name(const Token& token);
// A LogVar local, or one of the first `virtual` form (qualifier 0x200), starts holding a typed
// value of its type (the record with bit 0 set: made in the function's area, released when it
// ends), stored into the local named as its operands name it ("&L name"). Runs or compiles the
// word text.
void local_object_init(const char* name, std::uint32_t type, std::uint32_t qualifiers = 0);

}  // namespace vyn
