// The values a switch compares: the switch value and every case value are brought to one type, so
// that equal numbers compare equal whatever their sizes.
#pragma once

#include <cstdint>

namespace vyn {

struct Operand;

// The type a switch on the value compares in: Int32 for a narrow integer (widened by its sign, or
// its zero bits for unsigned kinds and Char), the value's own type for other integers, reals and
// Univ64; 0 for any other value, which is compared as it is.
std::uint32_t switch_compared_type(const Operand& value);
// Whether values of the compared type take two cells.
bool switch_compared_wide(std::uint32_t compared);
// The word text of a switch or case value in the compared type: a number converted to it, and
// under a two-cell type every value; without a compared type a narrow or two-cell number becomes
// an Int32; else the value's own text.
const char* switch_number_text(const Operand& value, std::uint32_t compared);

}  // namespace vyn
