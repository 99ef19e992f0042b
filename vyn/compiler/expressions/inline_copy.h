// Storage that holds its object in place (`inline` fields, globals and locals) takes a whole
// object by copying its contents: a store of the reference would write it over the first cell.
#pragma once

#include <cstdint>

namespace vyn {

// The bytes of a value of the type lie at its reference (class instances, fixed-count arrays):
// inline storage of the type is filled by copy.
bool inline_copy_type(std::uint32_t type);
// Word text ( source -- ): the target's address text, then the cells of the source object copied
// into it. The bytes are the target type's size, or the source's when the source is a smaller
// fixed-count array.
const char* inline_copy_store(const char* target, std::uint32_t type, std::uint32_t source_type);

}  // namespace vyn
