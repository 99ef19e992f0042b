// Words of functions whose code is not a body of their own: the stub of a declared but undefined
// function, and a word that jumps to a native entry.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

enum : std::uint32_t {
    FUNCTION_WORD = WORD_FUNCTION | 8,   // a function word: data holds its descriptor
    STUB_FORWARD = WORD_RAW_CODE,        // a stub not yet patched: never threaded through
};

// A function word at here: the record, 4 zero bytes and the descriptor's address, then its entry
// (the word's code) at here. The entry goes to the code-address table.
WordRecord* function_word_at_here(const char* name, std::uint32_t flags, std::uint32_t descriptor);

// The stub of a function declared without body: its word carries STUB_FORWARD; its code is a near
// jump to the next instruction (the slot a later body patches), mov edx with the name's text, and
// a jump to the runtime's report of an unresolved forward reference (-109). Saveable code always
// takes the near form.
WordRecord* emit_forward_stub(const char* word_name, const char* name, std::uint32_t descriptor, bool saveable);
// The stub's patchable jump: 1 for a word whose code is such a stub (patched or not).
bool forward_stub_code(std::uint32_t code);

// A function word whose code jumps to the entry's code, or to where that leads when the entry is
// no stub (a stub's slot is patched later and must stay on the way).
WordRecord* emit_entry_jump(const char* word_name, std::uint32_t descriptor, const WordRecord* entry, bool saveable);

}  // namespace vyn
