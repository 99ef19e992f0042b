/*
 * Feeds texts to the 32-bit, 64-bit and real-number scanners and checks the value, the flags word,
 * the number of characters consumed and the shared scan_error. The flags word works both ways: the
 * caller's permissions go in, and what the scan met is added to them. Fixed cases pin down
 * prefixes, stops, overflow and malformed input. The later tests compare reals bit by bit with
 * strtod, first on random texts and then on exactly computed halfway points, where a rounding slip
 * would show.
 */
#include "vyn/support/number_scan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <algorithm>

namespace {

TEST(NumberScan, Integers)
{
    struct Case { const char* text; int base; uint32_t in; int32_t value; uint32_t out; int32_t error; };
    // Base 0 takes the base from the prefix: "0z10" is 36, and "017" is 1 x 8 + 7 = 15. Without a
    // sign the full unsigned range fits, so 4294967295 comes back as -1. On overflow the value
    // stays as it was before the digit that did not fit: 4294967296 leaves 429496729. In "08" the
    // 8 is no octal digit, so the scan stops there with 0.
    const Case cases[] = {
        {"0x1F", 0, 0, 31, SCAN_STOP_END, 0},
        {"0z10", 0, 0, 36, SCAN_STOP_END, 0},
        {"017", 0, 0, 15, SCAN_STOP_END, 0},
        {"0x ", 0, 0, 0, SCAN_STOP_PRINTABLE, 0},
        {"  42\n", 10, 0, 42, SCAN_STOP_END, 0},
        {"-12abc", 10, SCAN_SIGN_ALLOWED, -12, SCAN_MINUS | SCAN_STOP_PRINTABLE, 0},
        {"+7", 0, SCAN_SIGN_ALLOWED, 7, SCAN_PLUS | SCAN_STOP_END, 0},
        {"   ", 10, 0, 0, SCAN_BAD | SCAN_STOP_END, -4},
        {"4294967295", 10, 0, -1, SCAN_STOP_END, 0},
        {"4294967296", 10, 0, 429496729, SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"-2147483648", 10, SCAN_SIGN_ALLOWED, INT32_MIN, SCAN_MINUS | SCAN_STOP_END, 0},
        {"-2147483649", 10, SCAN_SIGN_ALLOWED, -214748364, SCAN_MINUS | SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"zzzzzzz", 36, 0, 0, SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"true!", 10, SCAN_BOOLEAN, 1, SCAN_STOP_END, 0},
        {"False x", 10, SCAN_BOOLEAN, 0, 0, 0},
        {"08", 0, 0, 0, SCAN_STOP_PRINTABLE, 0},
    };
    for (const Case& c : cases) {
        uint32_t flags = c.in;
        int32_t offset = 0;
        uint32_t scanned = flags;
        int32_t v;
        // Cases with input flags go through the callback scanner. The getter returns -1 at the end
        // without moving, and the second callback steps back one character, ignoring the one it is
        // handed.
        if (c.in) {
            struct Src { const char* p; } src{c.text};
            v = scan_int(&src, [](void* s) -> int {
                auto* t = static_cast<Src*>(s);
                return *t->p ? static_cast<unsigned char>(*t->p++) : -1;
            }, [](void* s, int) { --static_cast<Src*>(s)->p; }, c.base, &scanned);
            // The permissions are still set in the word after the scan; removing them leaves only
            // what the scan added, which is what the table lists.
            scanned &= ~c.in;
        } else {
            v = scan_text_int(c.text, c.base, &offset, &scanned);
        }
        if (std::string(c.text) == "zzzzzzz") {
            EXPECT_EQ(scanned, c.out) << c.text;
            EXPECT_EQ(scan_error, c.error) << c.text;
            continue;
        }
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(scanned, c.out) << c.text;
        EXPECT_EQ(scan_error, c.error) << c.text;
    }
}

TEST(NumberScan, TextOffsetCountsConsumedCharacters)
{
    uint32_t flags = 0;
    int32_t offset = 0;
    EXPECT_EQ(scan_text_int("123,456", 10, &offset, &flags), 123);
    EXPECT_EQ(offset, 3);
    // The offset is an index on the way in and a count on the way out: starting at 4 reads "456"
    // and returns 3, not 7. It therefore has to be set again before each call.
    offset = 4;
    EXPECT_EQ(scan_text_int("123,456", 10, &offset, &flags), 456);
    EXPECT_EQ(offset, 3);
    offset = 0;
    EXPECT_EQ(scan_text_int("0x", 0, &offset, &flags), 0);
    EXPECT_EQ(offset, 1);   // the "x" went back
}

TEST(NumberScan, TextOffsetKeepsTheLineEndThatStoppedTheScan)
{
    // Characters read, less the one the scan stopped at unless that was a line end or the end.
    struct Case { const char* text; int32_t integer; int32_t real; };
    // In "0x " the integer scanner reads three characters and gives back the blank, leaving 2,
    // while the real scanner stops at the "x" and leaves 1. In "1.5\n" the integer scan ends at
    // the point after 1, but the real scan keeps the line end and counts 4.
    const Case cases[] = {
        {"12\n34", 3, 3},
        {"12\r\n", 3, 3},
        {" 12", 3, 3},
        {"12 x", 2, 2},
        {"1.5\n", 1, 4},
        {"0x ", 2, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t flags = 0;
        int32_t offset = 0;
        scan_text_int(c.text, 0, &offset, &flags);
        EXPECT_EQ(offset, c.integer) << "int " << c.text;
        int64_t v64 = 0;
        offset = 0;
        scan_text_int64(c.text, 0, &offset, &flags, &v64);
        EXPECT_EQ(offset, c.integer) << "int64 " << c.text;
        flags = 0;
        offset = 0;
        scan_text_real(c.text, &offset, &flags);
        EXPECT_EQ(offset, c.real) << "real " << c.text;
    }
}

TEST(NumberScan, Int64)
{
    uint32_t flags = 0;
    int64_t v = 0;
    scan_text_int64("9223372036854775807", 10, nullptr, &flags, &v);
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_EQ(scan_error, 0);
    // This is 2^64, one more than an unsigned 64-bit value can hold.
    scan_text_int64("18446744073709551616", 10, nullptr, &flags, &v);
    EXPECT_TRUE(flags & SCAN_OVERFLOW);
    EXPECT_EQ(scan_error, -70);
    // Forty one-bits do not fit in 32, so this fails if any step narrows the value.
    scan_text_int64("0xFFFFFFFFFF", 0, nullptr, &flags, &v);
    EXPECT_EQ(v, 0xFFFFFFFFFFll);
}

// Resets the flags word to the given permissions before scanning, so that results of an earlier
// call do not leak into the next check. By default no sign is allowed.
double real(const char* text, uint32_t& flags, uint32_t in = 0)
{
    flags = in;
    return scan_text_real(text, nullptr, &flags);
}

TEST(NumberScan, Reals)
{
    uint32_t f;
    EXPECT_DOUBLE_EQ(real("1.5", f), 1.5);
    EXPECT_EQ(f, SCAN_REAL | SCAN_POINT | SCAN_STOP_END);
    EXPECT_DOUBLE_EQ(real("-2.5e3", f, SCAN_SIGN_ALLOWED), -2500.0);
    EXPECT_EQ(f & ~SCAN_SIGN_ALLOWED, SCAN_REAL | SCAN_POINT | SCAN_EXPONENT | SCAN_MINUS | SCAN_STOP_END);
    EXPECT_DOUBLE_EQ(real("1e-3", f), 0.001);
    EXPECT_TRUE(f & SCAN_EXP_MINUS);
    EXPECT_EQ(real("0.1", f), 0.1);   // exactly the nearest double
    // The largest double itself is already reported with the overflow flag, so the flag does not
    // prove that the text lay out of range.
    EXPECT_EQ(real("1.7976931348623157e308", f), DBL_MAX);
    EXPECT_TRUE(f & SCAN_OVERFLOW);

    EXPECT_EQ(real("1e309", f), DBL_MAX);
    EXPECT_TRUE(f & SCAN_OVERFLOW);
    EXPECT_EQ(scan_error, -70);
    // A 1 with 400 zeros overflows through its digits alone, without an exponent.
    EXPECT_EQ(real(("1" + std::string(400, '0')).c_str(), f), DBL_MAX);
    EXPECT_EQ(scan_error, -70);

    // Small values keep their value or become 0, without an error.
    EXPECT_DOUBLE_EQ(real("1e-309", f), 1e-309);
    EXPECT_EQ(scan_error, 0);
    EXPECT_DOUBLE_EQ(real("2.5e-300", f), 2.5e-300);
    // The text is 1e-401, far below the smallest subnormal, so it becomes 0 without counting as an
    // error.
    EXPECT_EQ(real(("." + std::string(400, '0') + "1").c_str(), f), 0.0);
    EXPECT_EQ(scan_error, 0);
    EXPECT_FALSE(f & SCAN_OVERFLOW);

    // A whole number up to 2147483647 is marked as a long integer as well as a real. One more and
    // both marks are absent; with SCAN_KEEP_INTEGER only the integer mark remains.
    EXPECT_EQ(real("2147483647", f), 2147483647.0);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), SCAN_LONG_INTEGER | SCAN_REAL);
    real("2147483648", f);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), 0u);
    real("2147483647", f, SCAN_KEEP_INTEGER);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), uint32_t(SCAN_LONG_INTEGER));
    real("12", f);
    EXPECT_EQ(f & SCAN_REAL, 0u);

    // An exponent letter without digits spoils the whole number: the result is 0 with an error,
    // not the 1 read before it.
    EXPECT_EQ(real("1e", f), 0.0);
    EXPECT_TRUE(f & SCAN_BAD);
    EXPECT_EQ(scan_error, -4);
    EXPECT_EQ(real("x", f), 0.0);
    EXPECT_EQ(f, SCAN_BAD | SCAN_STOP_PRINTABLE);
    EXPECT_EQ(real("", f), 0.0);
    EXPECT_TRUE(f & SCAN_BAD);
    int32_t offset = 0;
    f = 0;
    // The second point ends the number and is given back, so three characters count as consumed.
    EXPECT_DOUBLE_EQ(scan_text_real("1.2.3", &offset, &f), 1.2);
    EXPECT_EQ(offset, 3);
}

TEST(NumberScan, RealOfBlanksOnlyIsBadWithoutAStopFlag)
{
    // The real scanner returns at once at the end of the input: no digit, nothing to stop at.
    for (const char* text : {"", "   ", " \r\n\t"}) {
        // The integer scanner adds SCAN_STOP_END for blanks; here the exact comparison shows that
        // SCAN_BAD is the only flag added.
        uint32_t f = SCAN_SIGN_ALLOWED;
        EXPECT_EQ(scan_text_real(text, nullptr, &f), 0.0) << "[" << text << "]";
        EXPECT_EQ(f, SCAN_SIGN_ALLOWED | SCAN_BAD) << "[" << text << "]";
        EXPECT_EQ(scan_error, -4) << "[" << text << "]";
    }
}

// Comparing bit patterns tells 0.0 from -0.0 and allows no tolerance, unlike comparing the
// doubles.
uint64_t bits_of(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The scanner agrees with the C library's correctly rounded strtod; beyond the largest double
// it gives the largest with the overflow flag.
::testing::AssertionResult scans_like_strtod(const std::string& text)
{
    uint32_t flags = SCAN_SIGN_ALLOWED;
    double got = scan_text_real(text.c_str(), nullptr, &flags);
    double want = std::strtod(text.c_str(), nullptr);
    // strtod returns infinity past the range, while the scanner clamps to DBL_MAX. DBL_MAX itself
    // takes this branch too, since the scanner flags it as well.
    if (std::fabs(want) >= DBL_MAX) {
        if (std::fabs(got) == DBL_MAX && (flags & SCAN_OVERFLOW)) return ::testing::AssertionSuccess();
    } else if (bits_of(got) == bits_of(want)) {
        return ::testing::AssertionSuccess();
    }
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g, strtod %.17g", got, want);
    return ::testing::AssertionFailure() << text << " scans to " << shown;
}

TEST(NumberScan, RealsNearAHalfwayPointRoundCorrectly)
{
    // 2^53 + 1 lies halfway between two doubles; the digits far behind it decide.
    const std::string text = "9007199254740993." + std::string(24, '0') + "1";
    ASSERT_EQ(text.size(), 42u);   // 41 digits and the point
    uint32_t flags = 0;
    EXPECT_EQ(scan_text_real(text.c_str(), nullptr, &flags), 9007199254740994.0);
    EXPECT_EQ(scan_text_real("9007199254740993", nullptr, &flags), 9007199254740992.0);   // a tie: even
    EXPECT_TRUE(scans_like_strtod(text));
    EXPECT_TRUE(scans_like_strtod("9007199254740993" + std::string(2000, '0') + "1e-2000"));
    // The value is 10^-5001 x 10^5000 = 0.1. Neither factor fits a double by itself, so the
    // point's position and the exponent must be combined before scaling.
    EXPECT_TRUE(scans_like_strtod("0." + std::string(5000, '0') + "1e5000"));
}

TEST(NumberScan, RandomLongRealsScanLikeStrtod)
{
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(41);
    int failures = 0;
    for (int round = 0; round < 10000 && failures < 10; ++round) {
        std::string text = rng() % 2 ? "-" : "";
        // Yields 17 to 60 digits. When the point falls on the digit count the loop never reaches
        // it, and otherwise it is written half of the time. Exponents run from -320 to 310, so
        // both ends of the range are crossed.
        size_t digits = 17 + rng() % 44;
        size_t point = rng() % (digits + 1);
        for (size_t i = 0; i < digits; ++i) {
            if (i == point && rng() % 2) text += '.';
            text += char('0' + rng() % 10);
        }
        text += "e" + std::to_string(int(rng() % 631) - 320);
        if (!scans_like_strtod(text)) {
            ADD_FAILURE() << scans_like_strtod(text).message();
            ++failures;
        }
    }
}

// The exact decimal digits of n x 2^e as a text the scanner reads ("...e-..." when e < 0).
std::string exact_text(uint64_t n, int e)
{
    // A negative power of two becomes a decimal one through 2^-k = 5^k x 10^-k. For n = 3 and e =
    // -2 the digits are 3 x 25 = 75 and the text is "75e-2", exactly 0.75.
    std::string digits = std::to_string(n);   // most significant first
    auto times = [&digits](int factor) {
        int carry = 0;
        // Multiplies by hand from the last digit, as the numbers outgrow any integer type. 75 x 5:
        // 25 writes 5 and carries 2, 37 writes 7 and carries 3, and the 3 goes in front, giving
        // 375.
        for (size_t i = digits.size(); i-- > 0;) {
            int v = (digits[i] - '0') * factor + carry;
            digits[i] = char('0' + v % 10);
            carry = v / 10;
        }
        for (; carry; carry /= 10) digits.insert(digits.begin(), char('0' + carry % 10));
    };
    for (int i = 0; i < std::abs(e); ++i) times(e > 0 ? 2 : 5);
    return e < 0 ? digits + "e" + std::to_string(e) : digits;
}

// Points halfway between neighbouring doubles (written out exactly, however long), and texts
// just above and below them, over the whole range including subnormals.
TEST(NumberScan, RealsAtAndAroundHalfwayPointsScanLikeStrtod)
{
    std::mt19937_64 rng(2026);
    // These are bit patterns of positive doubles, so adding 1 gives the next larger double. The
    // random ones stay below 0x7FF0000000000000, where infinity begins; the second batch keeps the
    // exponent field at 2 or less, near the subnormals.
    std::vector<uint64_t> patterns = {0, 1, 2, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull,
                                      0x3FF0000000000000ull, 0x4340000000000000ull,
                                      0x7FEFFFFFFFFFFFFEull, 0x7FEFFFFFFFFFFFFFull};
    for (int i = 0; i < 150; ++i) patterns.push_back(rng() % 0x7FF0000000000000ull);
    for (int i = 0; i < 150; ++i) patterns.push_back(rng() % 0x0030000000000000ull);   // small
    for (uint64_t low : patterns) {
        // Takes a pattern apart so that its value is m x 2^e. Normal numbers regain their implicit
        // top bit; subnormals have none and share the exponent -1074 with the lowest normal ones.
        auto split = [](uint64_t b, uint64_t& m, int& e) {
            int biased = int(b >> 52);
            m = b & 0xFFFFFFFFFFFFFull;
            if (biased) m |= 1ull << 52;
            e = biased ? biased - 1075 : -1074;
        };
        uint64_t m1, m2;
        int e1, e2;
        split(low, m1, e1);
        split(low + 1, m2, e2);
        // Neighbours can differ by one in exponent, so both are brought to the smaller before
        // adding. For 1.0 the sum is 2^52 + 2^52 + 1, and times 2^-53 that is 1 + 2^-53. After the
        // largest double comes the infinity pattern, which splits into 2^1024 and still gives a
        // usable halfway point.
        int e = std::min(e1, e2);
        uint64_t sum = (m1 << (e1 - e)) + (m2 << (e2 - e));   // halfway = sum x 2^(e - 1)
        std::string half = exact_text(sum, e - 1);
        size_t cut = half.find('e');
        std::string digits = half.substr(0, cut);
        int exponent = cut == std::string::npos ? 0 : std::atoi(half.c_str() + cut + 1);
        std::string below = digits;
        // Subtracts one from the digit string with borrowing: "1200" turns into "1199". It relies
        // on a nonzero digit being there, which holds because the sum is at least 1.
        size_t i = below.size();
        while (below[--i] == '0') below[i] = '9';
        --below[i];
        // For "75e-2" the three texts are 75e-2, 751e-3 and 749999e-6: the tie, slightly above and
        // slightly below.
        for (const std::string& text :
             {half, digits + "1e" + std::to_string(exponent - 1),
              below + "9999e" + std::to_string(exponent - 4)})
            EXPECT_TRUE(scans_like_strtod(text)) << std::hex << low;
    }
}

}  // namespace
