#include "foundation/math/random.h"

#include <gtest/gtest.h>

#include <cstring>

using orvel::math::rand_max;
using orvel::math::random_seed;
using orvel::math::random_unit;

// Qualified: the C library's rand and srand stand beside them.
namespace math = orvel::math;

namespace {

uint32_t bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

}  // namespace

TEST(Random, RandFollowsTheOriginalSequence)
{
    math::srand(1);
    EXPECT_EQ(math::rand(), 41);
    EXPECT_EQ(math::rand(), 18467);
    EXPECT_EQ(math::rand(), 6334);
    math::srand(1);
    EXPECT_EQ(math::rand(), 41);
    for (int i = 0; i < 10000; ++i) {
        int32_t value = math::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, rand_max);
    }
}

TEST(Random, UnitFollowsTheTwoModuli)
{
    random_seed(1);
    float first = random_unit();
    EXPECT_EQ(bits(first), bits(float(0x389C0002u) * 0x1p-32f));
    EXPECT_FLOAT_EQ(first, 0.22113037f);
    EXPECT_FLOAT_EQ(random_unit(), 0.31224889f);
    // Products keep 32 bits: further values stay in [0, 1).
    for (int i = 0; i < 10000; ++i) {
        float value = random_unit();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

// Seeds whose shifted or reduced forms are 0 start from 1; the two generators keep their own states.
TEST(Random, ZeroSeedsAndSeparateStates)
{
    random_seed(0);
    float from_zero = random_unit();
    random_seed(0x10000);  // x from 0x10000 << 16 = 0 and y from 0x10000 % 65536 = 0: both 1
    EXPECT_EQ(random_unit(), from_zero);

    math::srand(1);
    random_seed(1);
    random_unit();
    EXPECT_EQ(math::rand(), 41);
    random_seed(1);
    math::rand();
    EXPECT_FLOAT_EQ(random_unit(), 0.22113037f);
}
