// Object, class and member words: the hooks that the compiler's word families fill.
#pragma once

#include <cstdint>

extern "C" {
// The pending object of "$THIS": consumed by the next call through "$EXEC_FNC" or "$EXEC_TY_FNC".
extern std::uint32_t vyn_pending_object;
}

namespace vyn {

// What "&S", "&G", "&L" and "$DEFINED" need of the code emitters. The defaults: literals and
// local addresses are compiled by the code emitters (code_emitters.h); top-level locals are
// found among the open top-level blocks (top_level.h).
struct ObjectWordHooks {
    void          (*compile_literal)(std::uint32_t value);      // while compiling
    void          (*local_address_compile)(const char* name);   // "&L" while compiling
    std::uint32_t (*top_local_address)(const char* name);       // "&L" while interpreting
};
ObjectWordHooks& object_word_hooks();
void             object_word_hooks_reset();

// Dynamic member access: whether the object is a live object of the script heap with a class; else
// reported ("access to member %'s of bad or deleted object (0x%08x)" and the others) and false.
bool          member_object_check(std::uint32_t object, const char* name);
// The address of a field of the class at the offset (a task class's fields are in the task's block).
std::uint32_t member_field_address(std::uint32_t cls, std::uint32_t object, std::uint32_t offset);
// Dynamic access by the name of the object's class or of one of its bases: the object itself (the
// address form), or a cell holding it (the value form fetches from the answer); 0 for another name.
std::uint32_t member_self(std::uint32_t cls, std::uint32_t object, const char* name, bool address);

// Swaps the two top cells of the data stack through the saved data-stack pointer (native code).
void stack_swap_native();

}  // namespace vyn
