// Guard of the compiler's recursion: statements, blocks and expressions nested so deep that the
// native stack would run out stop the compilation with an error instead.
#pragma once

#include <cstddef>

namespace vyn {

// Bytes left below the caller on the native stack the compiler runs on: the machine's own stack
// while top-level statements run on it, else the thread's stack (SIZE_MAX when unknown).
std::size_t compiler_stack_room();

// Reports "statements or expressions nested too deeply" (and unwinds to the compilation's guard)
// when less than a safe margin of that stack is left; true when there is room.
bool nesting_room();

}  // namespace vyn
