// Seeded random generators whose sequences are fixed, so that seeded runs and replays repeat.
#pragma once

#include <cstdint>

namespace orvel::math {

// The C library generator of the original platform: values 0..32767, the same sequence for a
// seed everywhere. One process-wide state, 1 until seeded.
inline constexpr int32_t rand_max = 32767;
void    srand(uint32_t seed);
int32_t rand();

// A two-modulus generator of floats in [0, 1) with its own process-wide state (x, y), 1 and 1
// until seeded. Each value combines the high bits of both components, so it is a multiple of
// 2^-32 before rounding to float.
void  random_seed(uint32_t seed);
float random_unit();

}  // namespace orvel::math
