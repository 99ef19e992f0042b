// What the local declarations of bodies, function frames and top-level blocks share: the
// `virtual` storage word before a local, the qualifiers it gives, a count after a local's name
// (Int32 a[4]), and the objects a local holds from its declaration on.
#pragma once

#include <cstdint>

namespace vyn {

// At `virtual` before a local declaration (a type and a name, or var/loc): true.
bool local_prefix_starts();
// Reads the `virtual` word before a local declaration; its storage bits, 0 when none stands there
// (nothing read then).
std::uint32_t local_prefix_read();
// The qualifier bits (ELEM_ bits and the two `virtual` forms 0x200, 0x400) a local of the type
// takes from the storage bits; only the `virtual` forms are kept, the other defaults of locals
// stay as they are.
std::uint32_t local_qualifiers(std::uint32_t storage, std::uint32_t type);
// Cells of a local: a local of the first `virtual` form holds a pointer (one cell), an `inline`
// one its whole object, any other two cells for a value wider than 4 bytes.
std::uint32_t local_cells(std::uint32_t type, std::uint32_t qualifiers);
// The store target of a local ("&L name"): through the pointer it holds for the first form.
const char* local_target(const char* name, std::uint32_t qualifiers);
// At '[' after a local's name: the array (or table) instance of the type for the bracket groups;
// the type unchanged when no '[' follows.
std::uint32_t local_count_suffix(std::uint32_t type, std::uint32_t storage);
// A variable of a fixed-count array type holds a new array of the type, stored into the target
// (a global's name or "&L name"); nothing for other types.
bool fixed_array_type(std::uint32_t type);
void fixed_array_new(const char* target, std::uint32_t type);

}  // namespace vyn
