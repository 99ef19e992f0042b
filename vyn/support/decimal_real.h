// Correctly rounded conversion of a decimal significand and exponent to a double.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Significant digits that decide the rounding of any decimal text: every point halfway between
// two doubles has fewer. A longer significand is cut to this many digits, followed by one more
// "1" when any digit cut away is not zero; the rounding stays the same.
enum { DECIMAL_DIGITS_MAX = 800 };

// The double nearest to digits x 10^exponent10 (ties to the even one), where digits are count
// characters '0' to '9' read as one integer; +infinity beyond the largest double.
double decimal_to_double(const char* digits, size_t count, int32_t exponent10);

}  // extern "C"
