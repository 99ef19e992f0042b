// Strings as code: a function named by a string, and appending to a C-string variable.
#pragma once

#include <cstdint>

namespace vyn {

// The code address of the function the text (a String or C string) designates, a name with an
// optional qualification ("Cls::m"), through the compiler's function-designator parser; 0 when
// there is none.
std::uint32_t string_to_function(std::uint32_t text);

// Appends the value's characters (a String or C string) to the C string the variable holds and
// stores the interned result there; returns it.
const char* z_add_assign(std::uint32_t variable, std::uint32_t value);

}  // namespace vyn
