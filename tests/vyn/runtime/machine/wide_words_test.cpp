// 64-bit, float and double words.
#include <cmath>
#include <limits>

#include "tests/vyn/runtime/machine/families_fixture.h"

namespace vyn::test {
namespace {

class WideWords : public FamiliesTest {
protected:
    // Copies the bits rather than converting the number: 0x3F800000 becomes 1.0f.
    static float float_of(std::uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Cells come with the top of the stack first, so the low half is cell 0 and the high half cell
    // 1. at() throws if the word left fewer than two cells.
    static double double_of(const Cells& cells)
    {
        std::uint64_t bits = std::uint64_t(cells.at(1)) << 32 | cells.at(0);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

// Gives the two's complement bits of a signed value, so signed expectations fit the unsigned
// helpers: L(-3) is 0xFFFFFFFFFFFFFFFD.
constexpr std::uint64_t L(std::int64_t v) { return std::uint64_t(v); }
// The words' truth value has all bits set, not just the lowest.
const std::uint32_t TRUE = std::uint32_t(-1);

TEST_F(WideWords, SixtyFourBitStackWords)
{
    // Shifts take a one-cell count under the value. In the table a left shift by 64 gives 0, while
    // 256 leaves the value unchanged, as a count taken from its low byte would. Signed right
    // shifts past the width give the sign: by 70, -2 becomes -1 and 7 becomes 0.
    struct Case {
        std::string tokens;
        Cells       expected;
    };
    // The smallest signed value has no positive counterpart. Dividing it by -1 and negating it are
    // both expected to give the same value back instead of an error.
    const std::string lmin = wide_tokens(0x8000000000000000ull);
    // The operand pushed last is the left one: 2, then -7, then /Ls is -7 / 2 = -3, and the
    // remainder is -1, as division truncates toward zero. Likewise -1, then 1, then $LsGT asks 1 >
    // -1, which is true, while the unsigned form sees -1 as the largest value and answers 0. The
    // IN words take the upper bound, the lower bound and then the value, with both bounds
    // included.
    const Case cases[] = {
        {wide_tokens(1) + " " + wide_tokens(0xFFFFFFFF) + " +L_", wide(0x100000000ull)},
        {wide_tokens(2) + " " + wide_tokens(L(-7)) + " /Ls", wide(L(-3))},
        {wide_tokens(2) + " " + wide_tokens(L(-7)) + " %Ls", wide(L(-1))},
        {wide_tokens(L(-2)) + " " + wide_tokens(7) + " %Ls", wide(1)},
        {wide_tokens(L(-2)) + " " + wide_tokens(7) + " /Ls", wide(L(-3))},
        {wide_tokens(0x100000000ull) + " " + wide_tokens(~0ull) + " /Lu", wide(0xFFFFFFFFull)},
        {wide_tokens(0x100000000ull) + " " + wide_tokens(~0ull) + " %Lu", wide(0xFFFFFFFFull)},
        {wide_tokens(0x100000001ull) + " " + wide_tokens(~0ull) + " /Lu", wide(0xFFFFFFFFull)},
        {wide_tokens(0xFFFFFFFF00000000ull) + " " + wide_tokens(~0ull) + " /Lu", wide(1)},
        {wide_tokens(0x8000000000000001ull) + " " + wide_tokens(~0ull) + " %Lu", wide(0x7FFFFFFFFFFFFFFEull)},
        {wide_tokens(0x123456789ull) + " " + wide_tokens(0xFEDCBA9876543210ull) + " /Lu",
         wide(0xFEDCBA9876543210ull / 0x123456789ull)},
        {wide_tokens(0x123456789ull) + " " + wide_tokens(0xFEDCBA9876543210ull) + " %Lu",
         wide(0xFEDCBA9876543210ull % 0x123456789ull)},
        {wide_tokens(L(-0x123456789LL)) + " " + wide_tokens(L(0x7EDCBA9876543210LL)) + " /Ls",
         wide(L(0x7EDCBA9876543210LL / -0x123456789LL))},
        {wide_tokens(L(-0x123456789LL)) + " " + wide_tokens(L(-0x7EDCBA9876543210LL)) + " %Ls",
         wide(L(-0x7EDCBA9876543210LL % -0x123456789LL))},
        {wide_tokens(L(-1)) + " " + lmin + " /Ls", wide(0x8000000000000000ull)},
        {wide_tokens(0x100000003ull) + " " + wide_tokens(0x100000002ull) + " *L_", wide(0x500000006ull)},
        {wide_tokens(L(-3)) + " " + wide_tokens(5) + " *L_", wide(L(-15))},
        {wide_tokens(1) + " " + wide_tokens(0x100000000ull) + " -L_", wide(0xFFFFFFFFull)},
        {"63 " + wide_tokens(1) + " $L_<<", wide(0x8000000000000000ull)},
        {"64 " + wide_tokens(1) + " $L_<<", wide(0)},
        {"256 " + wide_tokens(1) + " $L_<<", wide(1)},
        {"33 " + wide_tokens(1) + " $L_<<", wide(0x200000000ull)},
        {"4 " + wide_tokens(0x0F00000000000000ull) + " $L_<<", wide(0xF000000000000000ull)},
        {"70 " + wide_tokens(L(-2)) + " $Ls>>", wide(L(-1))},
        {"70 " + wide_tokens(7) + " $Ls>>", wide(0)},
        {"36 " + lmin + " $Ls>>", wide(0xFFFFFFFFF8000000ull)},
        {"36 " + lmin + " $Lu>>", wide(0x8000000ull)},
        {"4 " + wide_tokens(0x1234567890ull) + " $Lu>>", wide(0x123456789ull)},
        {wide_tokens(5) + " $L_NEG", wide(L(-5))},
        {lmin + " $L_NEG", wide(0x8000000000000000ull)},
        {wide_tokens(L(-5)) + " $LsABS", wide(5)},
        {wide_tokens(0) + " $L_BNOT", wide(~0ull)},
        {wide_tokens(0xF0F0) + " " + wide_tokens(0xFF00000000FFull) + " $L_BAND", wide(0xF0)},
        {wide_tokens(0) + " $L_LNOT", {TRUE}},
        {wide_tokens(0x100000000ull) + " $L_LNOT", {0}},
        {wide_tokens(0x100000000ull) + " " + wide_tokens(0x100000000ull) + " $L_EQ", {TRUE}},
        {wide_tokens(1) + " " + wide_tokens(0x100000001ull) + " $L_NE", {TRUE}},
        {wide_tokens(L(-1)) + " " + wide_tokens(1) + " $LsGT", {TRUE}},
        {wide_tokens(L(-1)) + " " + wide_tokens(1) + " $LuGT", {0}},
        {wide_tokens(0x100000000ull) + " " + wide_tokens(0xFFFFFFFFull) + " $LuLT", {TRUE}},
        {wide_tokens(5) + " " + wide_tokens(5) + " $LsGE", {TRUE}},
        {wide_tokens(5) + " " + wide_tokens(5) + " $LsLT", {0}},
        {wide_tokens(5) + " " + wide_tokens(5) + " $LuLE", {TRUE}},
        {wide_tokens(10) + " " + wide_tokens(L(-10)) + " " + wide_tokens(L(-10)) + " $LsIN", {TRUE}},
        {wide_tokens(10) + " " + wide_tokens(L(-10)) + " " + wide_tokens(11) + " $LsIN", {0}},
        {wide_tokens(10) + " " + wide_tokens(L(-10)) + " " + wide_tokens(0) + " $LuIN", {0}},
        {"0 L@", wide(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        EXPECT_EQ(eval(c.tokens), c.expected);
        EXPECT_EQ(result_, 0);
    }
    // The eight bytes all differ, so swapped halves or a wrong byte order would show. Fetching
    // from address 0, the last case above, is expected to give 0.
    var_set<std::uint64_t>(0x1122334455667788ull);
    EXPECT_EQ(eval(address_token(var()) + " L@"), wide(0x1122334455667788ull));
}

// The four division words against the compiler's own 64-bit arithmetic, on operands of every
// width from 1 to 64 bits and both signs: the estimate path of wide divisors is exercised with
// quotients near 0, near 2^32 and near the dividend.
TEST_F(WideWords, SixtyFourBitDivisionAgreesWithNativeArithmetic)
{
    // A fixed seed repeats the same operands on each run, so a failure can be reproduced. It must
    // not be 0, because shifts and exclusive ors would keep the state at 0 for good.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto operand = [&] {
        // The shift by 0 to 63 spreads the widths evenly instead of favouring values near 64 bits.
        // Inverting about one value in four adds negative numbers of small magnitude.
        std::uint64_t v = next() >> (next() % 64);
        return (next() & 3) == 0 ? ~v : v;
    };
    for (int i = 0; i < 300; ++i) {
        std::uint64_t t = operand(), s = operand();
        // The divisor is the dividend without its last 0 to 7 bits: t = 1000 shifted by 3 gives
        // 125 and the quotient 8. Setting the lowest bit keeps the divisor from being 0.
        if (i % 5 == 0) s = (t >> (next() % 8)) | 1;   // quotients of a few bits
        if (s == 0) s = 1;
        std::int64_t st = std::int64_t(t), ss = std::int64_t(s);
        SCOPED_TRACE(std::to_string(t) + " by " + std::to_string(s));
        // The divisor is pushed first, so the dividend t lies on top.
        const std::string operands = wide_tokens(s) + " " + wide_tokens(t);
        EXPECT_EQ(eval(operands + " /Lu"), wide(t / s));
        EXPECT_EQ(eval(operands + " %Lu"), wide(t % s));
        // This quotient, 2^63, does not fit in 64 signed bits, and the native division would be
        // undefined. The unsigned words have already been compared for the pair; the table of the
        // stack words holds the signed quotient.
        if (st == INT64_MIN && ss == -1) continue;
        EXPECT_EQ(eval(operands + " /Ls"), wide(std::uint64_t(st / ss)));
        EXPECT_EQ(eval(operands + " %Ls"), wide(std::uint64_t(st % ss)));
    }
}

TEST_F(WideWords, SixtyFourBitDivisionByZeroLeavesTheVariable)
{
    for (const char* word : {"$Ls/=", "$Lu%=", "$L_*="}) {
        SCOPED_TRACE(word);
        var_set<std::uint64_t>(77);
        // The operator sign is the fourth character of each word. Multiplication is the
        // counter-example: with the same zero operand it must succeed and store 0.
        bool divides = word[3] != '*';
        // A division must raise its error before it stores anything, so the variable still holds
        // 77.
        EXPECT_EQ(run(wide_tokens(0) + " " + address_token(var()) + " " + word), divides ? ERR_DIVISION_BY_ZERO : 0);
        EXPECT_EQ(var_as<std::uint64_t>(), divides ? 77u : 0u);
    }
    EXPECT_EQ(run(wide_tokens(0) + " " + wide_tokens(1) + " /Lu"), ERR_DIVISION_BY_ZERO);
}

TEST_F(WideWords, SixtyFourBitAssigningWords)
{
    // The operand is pushed first and the variable's address last. It is two cells wide except for
    // the shifts, whose count is a single cell.
    struct Case {
        const char*   word;
        std::uint64_t before;
        std::string   operand;
        std::uint64_t after;
    };
    const Case cases[] = {
        {"$L_+=", 0xFFFFFFFF, wide_tokens(1), 0x100000000ull},
        {"$L_-=", 0x100000000ull, wide_tokens(1), 0xFFFFFFFF},
        {"$L_&=", 0xFF00FF00FF00ull, wide_tokens(0xFFFF0000FFFFull), 0xFF000000FF00ull},
        {"$L_|=", 1, wide_tokens(0x100000000ull), 0x100000001ull},
        {"$L_^=", 3, wide_tokens(1), 2},
        {"$L_*=", 0x100000000ull, wide_tokens(3), 0x300000000ull},
        {"$Ls/=", L(-9), wide_tokens(2), L(-4)},
        {"$Ls%=", L(-9), wide_tokens(2), L(-1)},
        {"$Lu/=", 0x900000000ull, wide_tokens(0x300000000ull), 3},
        {"$Lu%=", 10, wide_tokens(3), 1},
        {"$L_<<=", 1, "40", 0x10000000000ull},
        {"$Ls>>=", L(-256), "4", L(-16)},
        {"$Lu>>=", 0x8000000000000000ull, "63", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        var_set<std::uint64_t>(c.before);
        // An assigning word leaves no result on the stack; its outcome is only in the variable.
        EXPECT_EQ(eval(c.operand + " " + address_token(var()) + " " + c.word), Cells{});
        EXPECT_EQ(var_as<std::uint64_t>(), c.after);
        // The store must stay within the variable's 8 bytes.
        EXPECT_TRUE(guard_intact(8));
    }
}

TEST_F(WideWords, FloatComparisonsWithNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string n = float_tokens(nan), one = float_tokens(1.0f);
    struct Case {
        const char*   word;
        // The expected answer when either operand is NaN. It differs from C++, where == is false
        // and != is true: here an unordered pair counts as both less and equal, which is how the
        // x87 compare flags report it.
        std::uint32_t with_nan;
    };
    const Case cases[] = {{"$F_EQ", TRUE}, {"$F_LE", TRUE}, {"$F_LT", TRUE},
                          {"$F_GT", 0},    {"$F_GE", 0},    {"$F_NE", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // NaN is tried on either side, since a word that swaps its operands could treat the two
        // differently.
        EXPECT_EQ(eval(one + " " + n + " " + c.word), Cells{c.with_nan});
        EXPECT_EQ(eval(n + " " + one + " " + c.word), Cells{c.with_nan});
        std::string d = std::string(c.word);
        // Turns the float word into its double form: $F_EQ becomes $D_EQ.
        d[1] = 'D';
        EXPECT_EQ(eval(double_tokens(1.0) + " " + double_tokens(std::nan("")) + " " + d), Cells{c.with_nan});
    }
    // The top operand is the left one, so this asks 1 < 2.
    EXPECT_EQ(eval(float_tokens(2.0f) + " " + float_tokens(1.0f) + " $F_LT"), Cells{TRUE});
    EXPECT_EQ(eval(float_tokens(2.0f) + " " + float_tokens(1.0f) + " $F_GE"), Cells{0});
    // The value 1.0 equals the lower bound and counts as inside; 2.5 lies above the upper bound of
    // 2.0. A NaN is outside any range.
    EXPECT_EQ(eval(double_tokens(2.0) + " " + double_tokens(1.0) + " " + double_tokens(1.0) + " $D_IN"), Cells{TRUE});
    EXPECT_EQ(eval(double_tokens(2.0) + " " + double_tokens(1.0) + " " + double_tokens(2.5) + " $D_IN"), Cells{0});
    EXPECT_EQ(eval(float_tokens(2.0f) + " " + float_tokens(1.0f) + " " + n + " $F_IN"), Cells{0});
}

TEST_F(WideWords, FloatArithmeticAndFunctions)
{
    auto f = [&](const std::string& tokens) { return float_of(eval(tokens).at(0)); };
    auto d = [&](const std::string& tokens) { return double_of(eval(tokens)); };
    // As with the integer words, the top operand is the left one: 7 - 2 = 5 and 7 / 2 = 3.5.
    EXPECT_EQ(f(float_tokens(2.0f) + " " + float_tokens(7.0f) + " -F_"), 5.0f);
    EXPECT_EQ(f(float_tokens(2.0f) + " " + float_tokens(7.0f) + " /F_"), 3.5f);
    EXPECT_EQ(f(float_tokens(0.1f) + " " + float_tokens(0.2f) + " +F_"), 0.1f + 0.2f);
    EXPECT_EQ(d(double_tokens(2.0) + " " + double_tokens(7.0) + " /D_"), 3.5);
    EXPECT_EQ(d(double_tokens(3.0) + " " + double_tokens(7.0) + " *D_"), 21.0);
    EXPECT_EQ(d(double_tokens(-3.0) + " $D_ABS"), 3.0);
    EXPECT_EQ(f(float_tokens(-3.0f) + " $F_ABS"), 3.0f);
    EXPECT_EQ(f(float_tokens(3.0f) + " $F_NEG"), -3.0f);
    EXPECT_EQ(d(double_tokens(16.0) + " $D_SQRT"), 4.0);
    // The x87 result and the library's may differ in the last bits, so these are compared with a
    // tolerance; the exact cases above are not.
    EXPECT_NEAR(d(double_tokens(1.0) + " $D_ATAN"), std::atan(1.0), 1e-15);
    EXPECT_NEAR(d(double_tokens(0.5) + " $D_SIN"), std::sin(0.5), 1e-15);
    EXPECT_NEAR(d(double_tokens(0.5) + " $D_COS"), std::cos(0.5), 1e-15);
    EXPECT_NEAR(d(double_tokens(0.5) + " $D_TAN"), std::tan(0.5), 1e-15);
    EXPECT_NEAR(f(float_tokens(0.5f) + " $F_TAN"), std::tan(0.5f), 1e-6);
    EXPECT_EQ(d("d_PI"), M_PI);
    EXPECT_EQ(f("f_PI"), float(M_PI));
}

// The processor leaves an argument of 2^63 or more unchanged: the words reduce it first (by a 2 pi
// of the processor's precision, so the result is a sine of some argument, not an exact one), and
// sine, cosine and tangent agree with each other.
TEST_F(WideWords, TrigonometryReducesHugeArguments)
{
    // 2^63 is the smallest magnitude the processor refuses; the others add a larger one, a
    // negative one and one near the top of the double range.
    for (double x : {std::ldexp(1.0, 63), std::ldexp(1.0, 64), -std::ldexp(3.0, 70), 1e300}) {
        SCOPED_TRACE(x);
        double s = double_of(eval(double_tokens(x) + " $D_SIN"));
        double c = double_of(eval(double_tokens(x) + " $D_COS"));
        double t = double_of(eval(double_tokens(x) + " $D_TAN"));
        // An argument handed back unchanged would be far above 1 and fail here.
        EXPECT_LE(std::fabs(s), 1.0);
        EXPECT_LE(std::fabs(c), 1.0);
        // The sum is 1 only if both words reduced the argument to the same angle.
        EXPECT_NEAR(s * s + c * c, 1.0, 1e-12);
        // Near a pole the tangent is large and so is its absolute error, so the tolerance grows
        // with it: for a tangent of 1000 it is 1e-6.
        EXPECT_NEAR(t, s / c, 1e-9 * std::fmax(1.0, std::fabs(t)));
    }
    float r = float_of(eval(float_tokens(std::ldexp(1.0f, 80)) + " $F_SIN").at(0));
    EXPECT_LE(std::fabs(r), 1.0f);
}

TEST_F(WideWords, FloatAssigningWords)
{
    // Each step works on the result of the one before: 3 * 2 = 6, then 6 / 4 = 1.5. The doubles
    // below go from 3 to 2.5 and back.
    var_set<float>(3.0f);
    EXPECT_EQ(eval(float_tokens(2.0f) + " " + address_token(var()) + " $F_*="), Cells{});
    EXPECT_EQ(var_as<float>(), 6.0f);
    EXPECT_EQ(eval(float_tokens(4.0f) + " " + address_token(var()) + " $_vyChk_F_DIVA"), Cells{});
    EXPECT_EQ(var_as<float>(), 1.5f);
    EXPECT_TRUE(guard_intact(4));
    var_set<double>(3.0);
    EXPECT_EQ(eval(double_tokens(0.5) + " " + address_token(var()) + " $D_-="), Cells{});
    EXPECT_EQ(var_as<double>(), 2.5);
    EXPECT_EQ(eval(double_tokens(0.5) + " " + address_token(var()) + " $_vyDeb_D_ADDA"), Cells{});
    EXPECT_EQ(var_as<double>(), 3.0);
    EXPECT_TRUE(guard_intact(8));
}

// Every F and D word leaves the x87 stack as it found it; the load and store fragments do so as
// pairs.
TEST_F(WideWords, X87StackIsLeftAsFound)
{
    // 2^70 is beyond the processor's range, so the line with big also covers the argument
    // reduction.
    const std::string f1 = float_tokens(1.5f), d1 = double_tokens(1.5), big = double_tokens(std::ldexp(1.0, 70));
    const std::string lines[] = {
        f1 + " " + f1 + " +F_ " + f1 + " -F_ " + f1 + " *F_ " + f1 + " /F_ $F_NEG $F_ABS $F_SIN $F_COS",
        f1 + " $F_TAN $F_SQRT $F_ATAN " + f1 + " $F_GT " + f1 + " " + f1 + " " + f1 + " $F_IN f_PI",
        d1 + " " + d1 + " +D_ " + d1 + " -D_ " + d1 + " *D_ " + d1 + " /D_ $D_NEG $D_ABS $D_SIN $D_COS",
        d1 + " $D_TAN $D_SQRT $D_ATAN " + d1 + " $D_LE " + d1 + " " + d1 + " " + d1 + " $D_IN d_PI",
        big + " $D_SIN " + big + " $D_TAN " + big + " $D_COS",
        f1 + " $_vy_F_LD $_vy_F_ST " + d1 + " $_vy_D_LD $_vy_D_ST",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The top is read anew for each line, so a value left behind by one line is not blamed on
        // the next.
        int top = x87_top();
        EXPECT_EQ(run(line), 0);
        EXPECT_EQ(x87_top(), top);
    }
}

// Every F and D word of the word list, called, on operands of 1.5 (the assigning words on a
// variable of 1.5): the x87 stack is as it was. (The local forms: LocalWords.)
TEST_F(WideWords, EveryFloatWordLeavesTheX87Stack)
{
    const PrimitiveWordList& list = primitive_word_list();
    int words = 0;
    for (int i = 0; i < list.named_count; ++i) {
        std::string name = list.named[i].name;
        // Words are chosen by the type letter inside their names; the two pi constants lack it and
        // are listed separately.
        bool float_word = name.find("_F_") != std::string::npos || name.find("_D_") != std::string::npos ||
                          name == "_vy_SFPI" || name == "_vy_SDPI";
        bool local_form = name.starts_with("_vyRt") || name.ends_with("ADDT") || name.ends_with("SUBT") ||
                          name.ends_with("MULT") || name.ends_with("DIVT");
        // A load or store fragment alone changes the x87 depth by design, so these are tested as
        // pairs above.
        if (!float_word || local_form || name.ends_with("_LD") || name.ends_with("_ST")) continue;
        ++words;
        SCOPED_TRACE(name);
        bool doubles = name.find("_D_") != std::string::npos;
        var_set<double>(1.5);
        // For a float word the variable is written again as a float, since the first four bytes of
        // the double 1.5 are not a float 1.5.
        if (!doubles) var_set<float>(1.5f);
        std::string operand = doubles ? double_tokens(1.5) : float_tokens(1.5f);
        // Three operands are enough for the range words, which take the most. Words that need
        // fewer leave the rest on the data stack, which is not checked here.
        std::string tokens = operand + " " + operand + " " + operand + " ";
        // The assigning words end in A and expect the variable's address on top of the operands.
        if (name.ends_with("A")) tokens += address_token(var()) + " ";
        int top = x87_top();
        EXPECT_EQ(run(tokens + "call:$" + name), 0);
        EXPECT_EQ(x87_top(), top);
    }
    // Without a lower bound the test would also pass if the name filter matched nothing. More
    // words may be added without changing it.
    EXPECT_GE(words, 62);
}

}  // namespace
}  // namespace vyn::test
