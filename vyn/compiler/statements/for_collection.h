#pragma once

#include <cstdint>

namespace vyn {

// Collection loops (for (V in C)): the kind whose FIRST/NEXT/CONT words walk a container of the
// type (arrays, sets, type arrays and the characters of texts walk as arrays; tables by their values; lists by their
// cells), 0 when the type is not walked (also packed bits: V cannot stand for one); and the type
// of its elements (a table's value type; Univ for a list of no given element type).
int           for_container_kind(std::uint32_t container_type);
std::uint32_t for_element_type(std::uint32_t container_type);
// At `var` or `loc` (a second `var` after either read over) followed by a name and `in`: read up
// to the name, a new local without a type. Else nothing is read.
bool          for_untyped_variable();

}  // namespace vyn
