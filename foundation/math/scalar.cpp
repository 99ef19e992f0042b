// Scalar helpers: relative float comparison and the fixed-point square roots.
#include "foundation/math/scalar.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

namespace orvel::math {

namespace {

constexpr uint64_t isqrt64_(uint64_t n) {
    uint64_t lo = 0, hi = uint64_t(1) << 32;  // invariant: lo^2 <= n < hi^2
    while (hi - lo > 1) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (mid * mid <= n) lo = mid; else hi = mid;
    }
    return lo;
}

// T[i - 1024] = floor(sqrt(i) x 2^26) for i = 1024 .. 4095, i.e. floor(sqrt(i x 2^52));
// computed in integers so that every entry is exactly rounded down. T[1024] = 2^31.
constexpr std::array<uint32_t, 3072> make_sqrt_table_() {
    std::array<uint32_t, 3072> t{};
    for (uint32_t i = 1024; i < 4096; ++i) t[i - 1024] = uint32_t(isqrt64_(uint64_t(i) << 52));
    return t;
}

constexpr std::array<uint32_t, 3072> sqrt_table_ = make_sqrt_table_();

}  // namespace

bool float_nearly_equal(float a, float b) {
    if (a == 0.0f && b == 0.0f) return true;
    return std::fabs(a - b) <= std::fabs(b) * FLT_EPSILON;
}

uint32_t isqrt_fixed16(uint32_t a) {
    if (a == 0) return 0;
    // s is the even shift that brings a into 1024..4095: from -10 (a < 4) to 20 (a >= 2^30).
    int top = 31 - std::countl_zero(a);
    int s = top - 10;
    if (s & 1) --s;
    uint32_t i = s >= 0 ? a >> s : a << -s;
    return sqrt_table_[i - 1024] >> (10 - s / 2);
}

int32_t sqrt_abs_fixed8(int32_t a) {
    uint32_t magnitude = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    return int32_t(isqrt_fixed16(magnitude)) >> 8;
}

}  // namespace orvel::math
