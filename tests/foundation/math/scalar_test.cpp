#include "foundation/math/scalar.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace orvel::math {
namespace {

TEST(FloatNearlyEqual, IsRelativeToTheSecondArgument) {
    const float eps = 1.1920929e-7f;
    struct Case { float a, b; bool equal; };
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {0.0f, -0.0f, true},
        {1e-30f, 0.0f, false},          // anything but 0 differs from 0
        {0.0f, 1e-30f, false},
        {1.0f, 1.0f, true},
        {1.0f + eps, 1.0f, true},       // one ulp above 1 is within 2^-23 of 1
        {1.0f + 2 * eps, 1.0f, false},
        {1000.0f, 1000.00006f, true},      // one ulp at 1000
        {1000.0f, 1000.00012f, false},    // two ulps
        {1.0f, 2.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(float_nearly_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(IsqrtFixed16, StatedValues) {
    struct Case { uint32_t a, root; };
    const Case cases[] = {
        {0, 0}, {1, 65536}, {4, 131072}, {16, 262144}, {1u << 30, 1u << 31},
        {1u << 20, 1u << 26}, {100u << 16, 10u << 24},
    };
    for (const Case& c : cases) EXPECT_EQ(isqrt_fixed16(c.a), c.root) << c.a;
}

TEST(IsqrtFixed16, StaysWithinElevenBitsOverTheWholeRange) {
    // Every shift range, both ends, and values between.
    for (uint64_t a = 1; a <= 0xFFFFFFFFull; a = a * 3 / 2 + 1) {
        double exact = std::sqrt(double(a)) * 65536.0;
        double got = isqrt_fixed16(uint32_t(a));
        EXPECT_LE(got, exact + 1) << a;                    // the table rounds down
        EXPECT_GE(got, exact * (1.0 - 1.0 / 2048) - 2) << a;  // only 11 or 12 bits of a count
    }
    EXPECT_GT(isqrt_fixed16(0xFFFFFFFFu), 0xFFF00000u);
}

TEST(SqrtAbsFixed8, UsesTheMagnitude) {
    EXPECT_EQ(sqrt_abs_fixed8(-16), 1024);
    EXPECT_EQ(sqrt_abs_fixed8(16), 1024);
    EXPECT_EQ(sqrt_abs_fixed8(0), 0);
    // 16.16 inputs: 4.0 -> 2.0, 64.0 -> 8.0, 100.0 -> 10.0 (all in 16.16).
    EXPECT_EQ(sqrt_abs_fixed8(4 << 16), 2 << 16);
    EXPECT_EQ(sqrt_abs_fixed8(64 << 16), 8 << 16);
    EXPECT_EQ(sqrt_abs_fixed8(-(100 << 16)), 10 << 16);
}

}  // namespace
}  // namespace orvel::math
