#include "vyn/support/decimal_real.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An unsigned integer in 32-bit limbs, least significant first, with no zero limb on top (zero
// has none).
class BigUnsigned_ {
public:
    explicit BigUnsigned_(uint64_t value = 0)
    {
        for (; value; value >>= 32) limbs_.push_back(static_cast<uint32_t>(value));
    }

    // this = this * factor + add, factor above 0.
    void mul_add(uint32_t factor, uint32_t add)
    {
        uint64_t carry = add;
        for (uint32_t& limb : limbs_) {
            uint64_t t = uint64_t(limb) * factor + carry;
            limb = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
    }

    void mul_pow5(uint32_t n)
    {
        constexpr uint32_t kPow5_13 = 1220703125u;   // the largest power of 5 in 32 bits
        for (; n >= 13; n -= 13) mul_add(kPow5_13, 0);
        uint32_t rest = 1;
        while (n--) rest *= 5;
        if (rest > 1) mul_add(rest, 0);
    }

    void shift_left(uint32_t bits)
    {
        if (limbs_.empty()) return;
        if (uint32_t part = bits % 32) {
            uint32_t carry = 0;
            for (uint32_t& limb : limbs_) {
                uint32_t out = limb >> (32 - part);
                limb = limb << part | carry;
                carry = out;
            }
            if (carry) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), bits / 32, 0u);
    }

    friend int compare(const BigUnsigned_& a, const BigUnsigned_& b)
    {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    std::vector<uint32_t> limbs_;
};

// A non-negative double, or the infinity above the largest, as significand x 2^exponent.
struct Binary_ {
    uint64_t significand;
    int32_t  exponent;
};

Binary_ split_(uint64_t bits)
{
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    auto biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
    if (!biased) return {fraction, -1074};
    return {fraction | uint64_t(1) << 52, biased - 1075};   // infinity reads as 2^1024
}

uint64_t bits_of_(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double from_bits_(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Compares digits x 10^exponent10 with the point halfway between two neighbouring doubles.
int compare_with_halfway_(const BigUnsigned_& digits, int32_t exponent10, Binary_ low, Binary_ high)
{
    int32_t e = low.exponent < high.exponent ? low.exponent : high.exponent;
    uint64_t sum = (low.significand << (low.exponent - e)) + (high.significand << (high.exponent - e));
    int32_t e2 = e - 1;   // halfway = sum x 2^e2
    BigUnsigned_ left = digits, right(sum);
    if (exponent10 >= 0) left.mul_pow5(static_cast<uint32_t>(exponent10));
    else right.mul_pow5(static_cast<uint32_t>(-exponent10));
    int32_t shift = exponent10 - e2;   // the twos of 10^exponent10 against those of 2^e2
    if (shift > 0) left.shift_left(static_cast<uint32_t>(shift));
    else right.shift_left(static_cast<uint32_t>(-shift));
    return compare(left, right);
}

// Within a few units in the last place: the first 19 digits scaled in extended precision.
double approximate_(const char* digits, size_t count, int32_t exponent10)
{
    size_t taken = count < 19 ? count : 19;
    uint64_t lead = 0;
    for (size_t i = 0; i < taken; ++i) lead = lead * 10 + uint64_t(digits[i] - '0');
    long double scale = powl(10.0L, static_cast<long double>(exponent10 + int32_t(count - taken)));
    auto d = static_cast<double>(static_cast<long double>(lead) * scale);
    return d <= DBL_MAX ? d : DBL_MAX;
}

}  // namespace

extern "C" {

/*
==================
decimal_to_double

Starts from an approximation and moves one double at a time while the exact value lies beyond
the halfway point to a neighbour; the comparisons are exact, in big integers.
==================
*/
double decimal_to_double(const char* digits, size_t count, int32_t exponent10)
{
    while (count && *digits == '0') {
        ++digits;
        --count;
    }
    while (count && digits[count - 1] == '0') {
        --count;
        ++exponent10;
    }
    if (!count) return 0.0;
    // 10^(magnitude - 1) <= value < 10^magnitude
    int64_t magnitude = int64_t(count) + exponent10;
    if (magnitude > 309) return HUGE_VAL;   // at least 10^309
    if (magnitude <= -324) return 0.0;      // below 2^-1075, half the smallest double

    BigUnsigned_ value;
    for (size_t i = 0; i < count;) {
        uint32_t chunk = 0, factor = 1;
        for (size_t end = i + 9 < count ? i + 9 : count; i < end; ++i) {
            chunk = chunk * 10 + uint32_t(digits[i] - '0');
            factor *= 10;
        }
        value.mul_add(factor, chunk);
    }

    uint64_t bits = bits_of_(approximate_(digits, count, exponent10));
    for (;;) {
        Binary_ here = split_(bits);
        int c = compare_with_halfway_(value, exponent10, here, split_(bits + 1));
        if (c > 0 || (c == 0 && (bits & 1))) {
            ++bits;   // the largest double's next is infinity
            if (bits >> 52 == 0x7FF) return HUGE_VAL;
            continue;
        }
        if (!bits) break;
        c = compare_with_halfway_(value, exponent10, split_(bits - 1), here);
        if (c < 0 || (c == 0 && (bits & 1))) {
            --bits;
            continue;
        }
        break;
    }
    return from_bits_(bits);
}

}  // extern "C"
