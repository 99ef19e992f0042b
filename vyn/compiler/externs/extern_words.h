// Words of functions whose code is not a body of their own: stubs of declared but undefined
// functions, and words that jump to a native entry.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

enum : std::uint32_t { FUNCTION_WORD = WORD_FUNCTION | 8 };   // a function word: data holds its descriptor

// Stubs of functions declared without body begin with a near jump (the slot a body patches: to
// the next instruction until then), mov edx with the name's text, and a jump to the runtime's
// report of an unresolved forward reference (-109). Whether the code is such a stub, patched or
// not.
bool forward_stub_code(std::uint32_t code);

// A function word (the descriptor's address before its entry) whose code jumps to the entry's
// code, or to where that leads when the entry is no stub (a stub's slot is patched later and must
// stay on the way).
WordRecord* emit_entry_jump(const char* word_name, std::uint32_t descriptor, const WordRecord* entry, bool saveable);

}  // namespace vyn
