// The host's lookups of types and functions by name (vynFindType, vynFindFnc) over the compiler's
// records: namespaces by their records, types by their identifiers, functions by their chains of
// definitions.
#pragma once

#include <cstdint>

namespace vyn {

// Points the lookups at the compiler's records (once, with the compiler's other hooks) unless
// other lookups are installed already.
void api_type_lookups_install();
// At every start: the built-in Void and pointer types the lookups compare with (made anew).
void api_type_lookups_start();
// At shutdown: forgets those and the pointer types made for lookups (they live in the heap).
void api_type_lookups_reset();

// The pointer type of a type: the built-in one of its kind, else one made on first use and kept
// until the next reset. None for none.
std::uint32_t pointer_type_of(std::uint32_t type);

}  // namespace vyn
