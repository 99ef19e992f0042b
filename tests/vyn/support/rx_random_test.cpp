/*
 * Pins the number generators to exact outputs, so that a change in their arithmetic or seeding
 * shows at once. The draws other than the rx_swb ones share the global rx_random_state, and each
 * draw moves it on, so every test sets the state or a seed first and the order of draws within a
 * test matters.
 */
#include "vyn/support/rx_random.h"

#include <gtest/gtest.h>

namespace {

// The state the process starts with, taken before any test draws.
const RxRandomState kInitialState = rx_random_state;

TEST(RxRandom, StartsFromItsStatedStateAndDrawsExactValues)
{
    EXPECT_EQ(kInitialState.s1, 11u);
    EXPECT_EQ(kInitialState.s2, 21u);

    // rx_rand32 from there: 0x000D0034, 0x338D6270, 0xE5852355, 0x40D29D11; rx_frand takes the
    // low 23 bits of each as the fraction.
    rx_random_state = {11, 21};
    // 8388608 is 2^23, and a 23-bit integer fits a float exactly, so comparing for equality is
    // sound.
    for (uint32_t low : {0x0D0034u, 0x0D6270u, 0x052355u, 0x529D11u})
        EXPECT_EQ(rx_frand(), float(low) / 8388608.0f) << std::hex << low;
    rx_random_state = {11, 21};
    EXPECT_EQ(rx_rand32(), 0x000D0034u);
    // The two halves advance by multiplication: 11 * 40014 = 440154 and 21 * 40692 = 854532, both
    // too small to wrap.
    EXPECT_EQ(rx_random_state.s1, 440154u);
    EXPECT_EQ(rx_random_state.s2, 854532u);

    // rx_drand: bits 11-30 of s1 above the 32 bits of s2.
    rx_random_state = {11, 21};
    // 440154 >> 11 is 0xD6, and 0xD6 / 2^20 gives the leading 0x1.acp-13; s2, 0xD0A04, supplies
    // the digits after it.
    EXPECT_EQ(rx_drand(), 0x1.ac001a1408000p-13);
    EXPECT_EQ(rx_drand(), 0x1.9c6b8c4e09b00p-3);
    EXPECT_EQ(rx_drand(), 0x1.cb0ae91aae12ep-1);   // s1 has bit 30 set
    EXPECT_EQ(rx_random_state.s1, 1925364037u);
    EXPECT_EQ(rx_random_state.s2, 1221947543u);
}

TEST(RxRandom, InitialStateAndSeeds)
{
    // The low 16 seed bits go to s2 and, shifted up by 16, to s1. Seed 0 gives 1 and 1, since a
    // zero would stay zero under multiplication.
    struct Case { uint32_t seed, s1, s2; };
    const Case cases[] = {
        {0, 1, 1},
        {1, 65536, 1},
        {0x12345678, 1450704896, 22136},
    };
    for (const Case& c : cases) {
        rand_init(c.seed);
        EXPECT_EQ(rx_random_state.s1, c.s1) << c.seed;
        EXPECT_EQ(rx_random_state.s2, c.s2) << c.seed;
    }
}

TEST(RxRandom, FirstDrawsAfterSeedOne)
{
    rand_init(1);
    EXPECT_EQ(rx_rand32(), 0x389C0002u);
    // 65536 * 40014 = 2622357504 wraps at 2147483563, which leaves 474873941.
    EXPECT_EQ(rx_random_state.s1, 474873941u);
    EXPECT_EQ(rx_random_state.s2, 40692u);
    EXPECT_EQ(rx_rand32(), 0x50068AC8u);

    rand_init(1);
    EXPECT_EQ(rx_rand(), 949747714);
    EXPECT_EQ(rx_rand(), 1342606024);
    EXPECT_EQ(rx_rand_mod(1000), 2127885693 % 1000);
}

TEST(RxRandom, FloatsStayInUnitInterval)
{
    rand_init(7);
    for (int i = 0; i < 200; ++i) {
        float f = rx_frand();
        double d = rx_drand();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(RxRandom, SubtractWithBorrowSequenceIsFixedBySeed)
{
    rx_swb_seed(12345);
    EXPECT_EQ(rx_swb_next(), 0x1522DB8Du);
    EXPECT_EQ(rx_swb_next(), 0x778AF3E7u);
    EXPECT_EQ(rx_swb_rand31(), 0x531B8E6Bu);
    EXPECT_EQ(rx_swb_mod(1000), 0xC261EE04u % 1000);
    // A zero range answers 0 instead of dividing by it.
    EXPECT_EQ(rx_swb_mod(0), 0u);
}

}  // namespace
