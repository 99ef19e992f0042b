// Scalar helpers: relative float comparison and the fixed-point square roots.
#pragma once

#include <cstdint>

namespace orvel::math {

// True when both are exactly 0, else when |a - b| <= |b| x 2^-23 (relative to b only).
bool float_nearly_equal(float a, float b);

// Square root of a in 16.16 fixed point (about sqrt(a) x 65536), exact to about 11 bits.
uint32_t isqrt_fixed16(uint32_t a);
// Square root of |a| in 24.8 fixed point; valid for |a| below 2^30.
int32_t  sqrt_abs_fixed8(int32_t a);

}  // namespace orvel::math

namespace orvel {
using math::float_nearly_equal;
}
