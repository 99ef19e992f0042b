// Seeded random generators.
#include "foundation/math/random.h"

namespace orvel::math {

namespace {

uint32_t rand_state = 1;

// Moduli and multipliers of the two components; products are kept to 32 bits (unsigned) before
// the remainder is taken, as the original arithmetic did.
constexpr uint32_t modulus_x = 2147483563u;
constexpr uint32_t modulus_y = 2147483399u;
constexpr uint32_t multiplier_x = 40014u;
constexpr uint32_t multiplier_y = 40692u;

uint32_t unit_x = 1;
uint32_t unit_y = 1;

}  // namespace

void srand(uint32_t seed)
{
    rand_state = seed;
}

int32_t rand()
{
    rand_state = rand_state * 214013u + 2531011u;
    return int32_t((rand_state >> 16) & 0x7FFFu);
}

void random_seed(uint32_t seed)
{
    unit_x = (seed << 16) % modulus_x;
    if (unit_x == 0) unit_x = 1;
    unit_y = (seed % 65536u) % modulus_y;
    if (unit_y == 0) unit_y = 1;
}

float random_unit()
{
    unit_x = (unit_x * multiplier_x) % modulus_x;
    unit_y = (unit_y * multiplier_y) % modulus_y;
    uint32_t r = ((unit_x * 2u) & 0xFFFF0000u) | ((unit_y >> 14) & 0xFFFFu);
    return float(r) * 0x1p-32f;
}

}  // namespace orvel::math
