/*
 * Two independent generators, each with its own process-wide state. The combined one steps both of
 * its parts on a draw, then cuts bits out of them to build integers or floating-point values. The
 * subtract-with-borrow one hands out the value that the call before it computed, so rx_swb_seed
 * has to fill the table and then make one call itself.
 */
#include "vyn/support/rx_random.h"

#include <cstring>

namespace {

constexpr uint32_t kMod1 = 2147483563u, kMul1 = 40014u;
constexpr uint32_t kMod2 = 2147483399u, kMul2 = 40692u;

// Subtract-with-borrow state: 43 words, the receiving index and the index 21 behind it, the
// borrow bit, a Weyl sequence w mixed into each value, and the value handed out next.
struct SwbState_ {
    uint32_t table[43];
    int      i42, i21;
    uint32_t borrow;
    uint32_t w;
    uint32_t pending;
    uint32_t seed;
};
SwbState_ g_swb = {};

}  // namespace

extern "C" {

RxRandomState rx_random_state = {11, 21};

void rand_init(uint32_t seed)
{
    uint32_t s1 = (seed << 16) % kMod1;
    uint32_t s2 = (seed & 0xFFFF) % kMod2;
    // Zero would stay zero under every multiplication, so a zero part becomes 1; seed 0 gives 1
    // and 1.
    rx_random_state.s1 = s1 ? s1 : 1;
    rx_random_state.s2 = s2 ? s2 : 1;
}

void rx_rand_step(void)
{
    rx_random_state.s1 = static_cast<uint32_t>(uint64_t(rx_random_state.s1) * kMul1 % kMod1);
    rx_random_state.s2 = static_cast<uint32_t>(uint64_t(rx_random_state.s2) * kMul2 % kMod2);
}

uint32_t rx_rand32(void)
{
    rx_rand_step();
    return (((rx_random_state.s1 >> 15) & 0xFFFF) << 16) | ((rx_random_state.s2 >> 14) & 0xFFFF);
}

int32_t rx_rand(void)
{
    rx_rand_step();
    return static_cast<int32_t>((((rx_random_state.s1 >> 15) & 0x7FFF) << 16) |
                                ((rx_random_state.s2 >> 14) & 0xFFFF));
}

int32_t rx_rand_mod(int32_t n)
{
    int32_t v = rx_rand();
    // v is never negative, so neither is the result, even for a negative n: 7 % -3 is 1.
    return n ? v % n : 0;
}

float rx_frand(void)
{
    // Random fraction bits under the exponent of 1.0 give a float in [1, 2); subtracting 1 moves
    // it to [0, 1).
    uint32_t bits = 0x3F800000u | (rx_rand32() & 0x7FFFFF);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

double rx_drand(void)
{
    rx_rand_step();
    uint64_t bits = (uint64_t(0x3FF00000u | ((rx_random_state.s1 >> 11) & 0xFFFFF)) << 32) |
                    rx_random_state.s2;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d - 1.0;
}

/*
==================
rx_swb_seed
==================
*/
void rx_swb_seed(uint32_t seed)
{
    g_swb.seed = seed;
    // Seed 12345678 splits into q = 1234 and r = 5678, hence a = 35, b = 13, c = 57, d = 79.
    uint32_t v = seed & 0x0FFFFFFF;
    uint32_t q = (v / 10000) & 0x3FFF;
    uint32_t r = v % 10000;
    uint8_t a = static_cast<uint8_t>(q % 100 + 1), b = static_cast<uint8_t>(q / 100 + 1);
    uint8_t c = static_cast<uint8_t>(r / 100 + 1), d = static_cast<uint8_t>(r % 100 + 1);
    // The 32 shifts push out all of a word's old bits, so the table depends on the seed alone.
    for (uint32_t& word : g_swb.table) {
        for (int bit = 0; bit < 32; ++bit) {
            word <<= 1;
            uint8_t m = static_cast<uint8_t>((unsigned(c) * a % 179) * d % 179);
            d = c;
            c = a;
            a = m;
            b = static_cast<uint8_t>((53u * b + 1) % 169);
            if ((unsigned(b) * m) % 64 >= 32) word |= 1;
        }
    }
    g_swb.i42 = 42;
    g_swb.i21 = 21;
    g_swb.borrow = 0;
    g_swb.w = 7654321;
    // Replaces the pending value left from before the seeding; the stale one is returned here and
    // dropped.
    rx_swb_next();
}

uint32_t rx_swb_next(void)
{
    uint32_t y = g_swb.table[g_swb.i21];
    uint32_t z = g_swb.table[g_swb.i42];
    // A negative difference wraps and sets bit 63. With y = 3, z = 10 and no borrow, x is
    // 0xFFFFFFF9, less 5 is 0xFFFFFFF4, and the next call subtracts a borrow of 1.
    uint64_t sub = uint64_t(y) - z - g_swb.borrow;
    uint32_t x = static_cast<uint32_t>(sub);
    g_swb.borrow = (sub >> 63) ? 1 : 0;
    if (g_swb.borrow) x -= 5;
    g_swb.table[g_swb.i42] = x;
    g_swb.i42 = g_swb.i42 ? g_swb.i42 - 1 : 42;
    g_swb.i21 = g_swb.i21 ? g_swb.i21 - 1 : 42;
    g_swb.w -= 362436069u;
    uint32_t out = g_swb.pending;
    g_swb.pending = x - g_swb.w;
    return out;
}

uint32_t rx_swb_rand31(void)
{
    return rx_swb_next() & 0x7FFFFFFF;
}

uint32_t rx_swb_mod(uint32_t n)
{
    uint32_t v = rx_swb_next();
    return n ? v % n : 0;
}

}  // extern "C"
