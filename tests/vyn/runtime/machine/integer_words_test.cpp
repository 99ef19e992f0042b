// Integer stack, pointer, register and assigning words, run from tokens.
#include <climits>

#include "tests/vyn/runtime/machine/families_fixture.h"

namespace vyn::test {
namespace {

class IntegerWords : public FamiliesTest {};

// Cuts a signed number to its 32-bit cell, so that negative results can be written plainly: u(-3)
// is 0xFFFFFFFD.
std::uint32_t u(std::int64_t v) { return std::uint32_t(v); }

TEST_F(IntegerWords, StackWordsTakeTheTopAsTheLeftOperand)
{
    struct Case {
        const char* tokens;
        Cells       expected;
    };
    // The first token lies deepest, so "5 2 -I_" is 2 - 5 = -3. In these cases max leaves the
    // smaller signed value and min the larger. LAND tests the bitwise AND: 1 and 2 share no bit
    // and give 0. Shift counts wrap at 32, so 33 shifts by 1. The IN words take the upper bound,
    // the lower bound and the value, both bounds included. Pointer forms scale the integer by 4:
    // 4096 + 3 * 4 = 4108.
    const Case cases[] = {
        {"5 2 -I_", {u(-3)}},
        {"5 2 +C_", {7}},
        {"0x7FFFFFFF 1 +I_", {0x80000000u}},
        {"6 -7 *H_", {u(-42)}},
        {"7 3 max", {3}},
        {"7 3 min", {7}},
        {"3 7 max", {3}},
        {"-1 1 max", {u(-1)}},
        {"2 1 $I_LAND", {0}},
        {"2 1 $I_LOR", {u(-1)}},
        {"3 1 $I_LAND", {u(-1)}},
        {"0 0 $I_LOR", {0}},
        {"0 $I_LNOT", {u(-1)}},
        {"5 $I_LNOT", {0}},
        {"32 1 $I_<<", {1}},
        {"33 1 $I_<<", {2}},
        {"1 -8 $Is>>", {u(-4)}},
        {"1 -8 $Iu>>", {0x7FFFFFFCu}},
        {"5 5 5 $IsIN", {u(-1)}},
        {"5 5 6 $IsIN", {0}},
        {"5 -5 -6 $IsIN", {0}},
        {"5 -5 -5 $IsIN", {u(-1)}},
        {"-1 0 -1 $IuIN", {u(-1)}},
        {"5 -1 3 $IuIN", {0}},
        {"0 7 /Is", {0}},
        {"0 7 %Is", {0}},
        {"2 -7 /Is", {u(-3)}},
        {"2 -7 %Is", {u(-1)}},
        {"2 -7 /Iu", {0x7FFFFFFCu}},
        {"16 -1 %Hu", {15}},
        {"-2147483648 $I_NEG", {0x80000000u}},
        {"5 $I_NEG", {u(-5)}},
        {"-2147483648 $IsABS", {0x80000000u}},
        {"-9 $IsABS", {9}},
        {"0 $I_BNOT", {u(-1)}},
        {"12 10 $I_BAND", {8}},
        {"12 10 $I_BOR", {14}},
        {"12 10 $I_BXOR", {6}},
        {"3 3 $I_EQ", {u(-1)}},
        {"3 4 $Z_EQ", {0}},
        {"3 4 $K_NE", {u(-1)}},
        {"3 4 $IsGT", {u(-1)}},
        {"4 4 $IsGE", {u(-1)}},
        {"-1 4 $IsLE", {0}},
        {"-1 4 $IsLT", {0}},
        {"-1 4 $IuLT", {u(-1)}},
        {"-1 4 $IuGT", {0}},
        {"4 4 $TuLE", {u(-1)}},
        {"4 5 $PuGE", {u(-1)}},
        {"3 4096 +P_PI", {4108}},
        {"3 4096 -P_PI", {4084}},
        {"4096 3 +I_IP", {4108}},
        {"4096 3 -P_IP", {u(12 - 4096)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        EXPECT_EQ(eval(c.tokens), c.expected);
        // A matching stack is not enough; the machine must also have ended without an error.
        EXPECT_EQ(result_, 0);
    }
}

TEST_F(IntegerWords, AssigningWordsWriteOnlyTheirWidth)
{
    struct Case {
        const char*   word;
        int           width;
        std::uint32_t before;
        std::uint32_t operand;
        std::uint32_t after;
    };
    // Results are cut to the width of the variable: 250 + 10 = 260 leaves 4 in a byte. The shift
    // count is taken modulo 32 and not modulo the width, so a byte shifted by 8 becomes 0 while 33
    // acts as 1.
    const Case cases[] = {
        {"$Cu/=", 1, 200, 2, 100},
        {"$Hu%=", 2, 0x8001, 16, 1},
        {"$Cs/=", 1, 0xF9, 2, 0xFD},            // -7 / 2 is -3
        {"$Cs%=", 1, 0xF9, 2, 0xFF},            // -1
        {"$Hs/=", 2, 0x8000, u(-1), 0x8000},    // -32768 / -1, cut to 16 bits
        {"$Cs/=", 1, 0x80, u(-1), 0x80},        // -128 / -1, cut to 8 bits
        {"$Cs/=", 1, 100, 0x1FE, 0xCE},         // the operand's low 8 bits: -2
        {"$Cu/=", 1, 100, 0x1FE, 0},            // 254 unsigned
        {"$Is/=", 4, u(-7), 2, u(-3)},
        {"$Iu%=", 4, u(-1), 10, 5},
        {"$C_+=", 1, 250, 10, 4},
        {"$H_-=", 2, 1, 2, 0xFFFF},
        {"$I_*=", 4, 100000, 100000, u(10000000000LL)},
        {"$C_*=", 1, 100, 3, 44},
        {"$C_<<=", 1, 1, 8, 0},
        {"$H_<<=", 2, 1, 33, 2},
        {"$Cs>>=", 1, 0x80, 3, 0xF0},
        {"$Cu>>=", 1, 0x80, 3, 0x10},
        {"$I_&=", 4, 12, 10, 8},
        {"$H_|=", 2, 0x0F00, 0x10F0, 0x1FF0},
        {"$C_^=", 1, 0xFF, 0x10F, 0xF0},
        {"$P_+=", 4, 4096, 3, 4108},
        {"$I_+=PI", 4, 4096, 3, 4108},
        {"$P_-=PI", 4, 4096, 3, 4084},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.before));
        clear_variable();
        // On this little-endian machine the copy takes the low bytes of the cell, so one 32-bit
        // field serves all the widths.
        std::memcpy(var(), &c.before, c.width);
        EXPECT_EQ(eval(std::to_string(c.operand) + " " + address_token(var()) + " " + c.word), Cells{});
        EXPECT_EQ(result_, 0);
        // Starting from zero makes the bytes beyond the width compare as 0, so a 16-bit -1 is
        // expected as 0xFFFF.
        std::uint32_t after = 0;
        std::memcpy(&after, var(), c.width);
        EXPECT_EQ(after, c.after);
        // Catches a word that stores a full cell into a narrower variable.
        EXPECT_TRUE(guard_intact(c.width));
    }
}

TEST_F(IntegerWords, RegisterWordsMoveTheAccumulator)
{
    // LD_AX copies the top without removing it, and ST_AX overwrites the top: the 0 pushed in
    // between becomes the second 7.
    EXPECT_EQ(eval("7 $_vy_LD_AX 0 $_vy_ST_AX"), (Cells{7, 7}));
    EXPECT_EQ(eval("1 2 $_vy_ADD_SP"), Cells{1});
    EXPECT_EQ(eval("9 $_vynRtPop $_vynRtPush $_vynRtPush"), (Cells{9, 9}));
    EXPECT_EQ(eval("1 2 $_vynRtDrop"), Cells{1});
    EXPECT_EQ(eval("4 $_vy_LD_AX $_vy_I_LNOT_ACC"), (Cells{0, 4}));
}

}  // namespace
}  // namespace vyn::test
