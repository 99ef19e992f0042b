// The expression compiler: the operator table, folding of literals, word text of operators,
// assignments and the values they leave in globals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/compiler/expression_text_fixture.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

// Lets a test run a text through the compiler and then look at both results: the words it compiled
// to, from the base fixture, and the values it left in globals.
class ExprTest : public ExpressionTextTest {
protected:
    // The 32-bit value of a global (the low word of a two-word one).
    static std::uint32_t global(const char* name, int word = 0)
    {
        IdentRecord* r = ident_lookup(name_intern(name));
        // An unknown name or one without a value yields a marker that no test expects, so the
        // comparison fails instead of reading through a null pointer.
        if (!r || !r->value) return 0xDEADBEEF;
        auto* w = reinterpret_cast<WordRecord*>(r->value);
        auto* cell = reinterpret_cast<std::uint32_t*>(word_data_cell(w));
        // Word 0 is the low half and word 1 the high half, so a Double of 3.0 has 0x40080000 in
        // word 1.
        return cell[word];
    }

    // Thirty more levels of `?` (as `+`), which take the operator table past 64 levels, where the
    // parser looks at every level in turn.
    static void levels_past_sixty_four_()
    {
        WordRecord* add = word_lookup("+I_");
        ASSERT_TRUE(add);
        OperatorFunction f{reinterpret_cast<std::uint32_t>(add), 0, 2, 0, 0, 0};
        // The precedences 100 to 129 all differ, so every call opens a level of its own; 30 on top
        // of the 40 built-in ones make 70.
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(add_operator(194, f, 100 + i, 0)) << i;
        ASSERT_GT(operator_levels().count, 64);
    }
};

using OperatorTable = ExprTest;
using Folding = ExprTest;
using Expressions = ExprTest;

// Pins the whole built-in table: the order of levels, their parsers and the order of tokens within
// them. Lower precedence numbers bind tighter, so assignment at 8400 stands well before the prefix
// and postfix levels.
TEST_F(OperatorTable, BuiltInLevelsStandInTheTablesOrder)
{
    // One row per level. Precedence alone does not identify a level, since several rows share 8600
    // or 7200, and a token may stand in more than one row: 24 is both an infix operator at 7000
    // and a prefix operator at 6000.
    struct Level {
        int precedence;
        LevelParser parser;
        std::vector<int> tokens;
    };
    const LevelParser B = parse_expression, P = parse_prefix_level, Q = parse_postfix_level;
    const Level expected[BUILT_IN_LEVELS] = {
        {9000, B, {69}}, {8800, B, {28, 29, 30, 26}}, {8600, B, {32, 33, 31}}, {8600, B, {27, 35, 34}},
        {8400, B, {25, 54}}, {8200, B, {19}}, {8000, B, {20}}, {7800, B, {15}}, {7400, B, {17, 16}},
        {7200, B, {4, 3, 45, 46}}, {7200, B, {1, 2, 5, 6}}, {7200, B, {43, 44, 47, 48}}, {7000, B, {51}},
        {7000, B, {14, 13}}, {7000, B, {24}}, {6800, B, {8, 7, 39, 42}}, {6600, B, {41}}, {6400, B, {11, 10, 9, 40}},
        {6200, B, {66}}, {6000, P, {24}}, {5800, P, {209, 210, 211, 212}}, {5800, P, {213, 23}}, {5800, P, {16}},
        {5600, P, {7, 8, 18, 21}}, {5400, B, {148}}, {5200, P, {148, 157, 142, 130}}, {5200, P, {149, 60}},
        {5000, P, {151, 128, 135, 145}}, {4800, P, {112, 111}}, {4600, P, {50}}, {4400, P, {49}}, {4200, P, {61}},
        {4000, P, {62, 193, 65}}, {3800, P, {52, 53, 6, 14}}, {3600, P, {56, 57}}, {3400, P, {9}}, {3200, Q, {56, 57}},
        {3000, B, {63, 64}}, {2800, B, {67, 68, 195}}, {2000, P, {67, 68}},
    };
    OperatorLevels& levels = operator_levels();
    ASSERT_EQ(levels.count, BUILT_IN_LEVELS);
    for (int i = 0; i < BUILT_IN_LEVELS; ++i) {
        const OperatorLevel& l = levels.levels[i];
        EXPECT_EQ(l.precedence, expected[i].precedence) << i;
        EXPECT_EQ(l.parser, expected[i].parser) << i;
        std::vector<int> tokens;
        // Slots with token 0 are unused and are left out of the comparison.
        for (const OperatorSlot& s : l.slots)
            if (s.token) tokens.push_back(s.token);
        EXPECT_EQ(tokens, expected[i].tokens) << i;
    }
    // Assignment marks and variants.
    int precedence = 0;
    std::uint16_t flags = 0;
    OperatorSlot* assign = find_level_slot(25, parse_expression, &precedence, &flags);
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->assign_mark, ASSIGN_MARK);
    EXPECT_EQ(precedence, 8400);
    EXPECT_EQ(flags, LVL_RIGHT);
    // Cleared again so that the flags checked below come from this lookup and not from the one for
    // assignment.
    precedence = 0, flags = 0;
    OperatorSlot* minus = find_level_slot(8, parse_expression, &precedence, &flags);
    ASSERT_TRUE(minus);
    int variants = 0;
    // The variants of one operator form a linked list that ends in null.
    for (OperatorVariant* v = minus->variants; v; v = v->next) ++variants;
    EXPECT_EQ(variants, 9);
    EXPECT_EQ(flags, LVL_LEFT | LVL_COMMON);
}

// Precedence 0 asks for the default place, which is a new level at 5000 behind the built-in one.
// The built-in 5000 level has index 27, so the new one must be at 28 and the 4800 level moves to
// 29.
TEST_F(OperatorTable, AnOperatorAddedAtPrecedenceZeroGetsALevelAndParsesAtOnce)
{
    WordRecord* add = word_lookup("+I_");
    ASSERT_TRUE(add);
    // The word's address is stored as a 32-bit integer, so this compiles only where pointers are
    // 32 bits wide.
    OperatorFunction f{reinterpret_cast<std::uint32_t>(add), 0, 2, 0, 0, 0};
    OperatorSlot* slot = add_operator(194, f, 0, 0);   // "?" as an infix operator
    ASSERT_TRUE(slot);
    OperatorLevels& levels = operator_levels();
    ASSERT_EQ(levels.count, BUILT_IN_LEVELS + 1);
    // After the built-in 5000 level, before the next one.
    int at = -1;
    for (int i = 0; i < levels.count; ++i)
        if (levels.levels[i].slots[0].token == 194) at = i;
    ASSERT_EQ(at, 28);
    EXPECT_EQ(levels.levels[at].precedence, 5000);
    EXPECT_EQ(levels.levels[at - 1].slots[0].token, 151);
    EXPECT_EQ(levels.levels[at].slots[0].level_flags, LVL_LEFT | LVL_SCRIPT);
    EXPECT_EQ(vynExecStr("Int32 v = 40 ? 2;"), 0);
    EXPECT_EQ(global("v"), 42u);
    // The right operand is pushed first and the left one ends on top, so 40 ? 2 compiles to 2,
    // then 40, then the word.
    EXPECT_EQ(last_text(), "2 40 +I_");
    // The built-in order is kept.
    EXPECT_EQ(levels.levels[2].slots[0].token, 32);
    // Tokens 32 and 27 head two levels that share precedence 8600; inserting a level must not swap
    // them.
    EXPECT_EQ(levels.levels[3].slots[0].token, 27);
    EXPECT_EQ(levels.levels[at + 1].precedence, 4800);
}

// The levels a token acts at are kept per token kind between expressions: when a new level moves
// an operator's level, the operator acts at its new one at once.
TEST_F(OperatorTable, AnOperatorActsAtItsLevelAfterTheTableChanges)
{
    WordRecord* add = word_lookup("+I_");
    ASSERT_TRUE(add);
    OperatorFunction f{reinterpret_cast<std::uint32_t>(add), 0, 2, 0, 0, 0};
    ASSERT_TRUE(add_operator(194, f, 0, 0));   // "?" as an infix operator
    // Finds a level by the token in its first slot, which is enough here because the added
    // operators open their own levels; -1 means not found.
    auto level_of = [](int token) {
        const OperatorLevels& levels = operator_levels();
        for (int i = 0; i < levels.count; ++i)
            if (levels.levels[i].slots[0].token == token) return i;
        return -1;
    };
    // With w = 1 this is (1 + 3) * (2 + 1) = 12. If `*` bound tighter than `?` it would be 4 * 2 +
    // 1 = 9, so the value shows which level was used.
    const char* text = "Int32 w = 1; Int32 v = (w ? 3) * 2 ? w;";
    EXPECT_EQ(vynExecStr(text), 0);
    EXPECT_EQ(global("v"), 12u);   // `?` binds tighter than `*`
    int before = level_of(194);
    // 9500 is above the highest built-in precedence, 9000, so the new level goes to the front and
    // pushes all others down by one. Level positions remembered from the first run would now point
    // one level too early.
    ASSERT_TRUE(add_operator(196, f, 9500, 0));
    ASSERT_EQ(level_of(194), before + 1);
    EXPECT_EQ(vynExecStr(text), 0) << last_text();
    EXPECT_EQ(global("v"), 12u);
}

// Past 64 levels the parser looks at every level in turn instead of stepping over them by its
// token tables: expressions keep their values.
TEST_F(OperatorTable, ExpressionsKeepTheirValuesPastSixtyFourLevels)
{
    const char* const texts[] = {
        "Int32 v = 2 + 3 * 4 - -1;",
        "Int32 i = 5; Int32 v = i++ * 2 + ++i;",
        "Int32 x = 1, y = 2; Int32 v = (x = 7) + y * (3 - x);",
        "Int32 v = !0 + ~1 + (1 < 2 && 3 >= 3 || 0);",
        "Int32[] a = {4, 5, 6}; Int32 v = a[1] * -a[2] + a[0]++ + a[0];",
        "Int32 p = 3, q = 4; Int32 v; v =, p = q * 2 + 1;",
    };
    auto values = [&] {
        std::vector<std::uint32_t> out;
        for (const char* text : texts) {
            EXPECT_EQ(vynExecStr(text), 0) << text;
            out.push_back(global("v"));
        }
        return out;
    };
    // The values from the normal table serve as the reference for the second run. Two are also
    // checked by hand: 2 + 3 * 4 - -1 is 15, and q * 2 + 1 with q = 4 is 9.
    std::vector<std::uint32_t> before = values();
    EXPECT_EQ(before[0], 15u);
    EXPECT_EQ(before[5], 9u);
    // A failed ASSERT in a helper only returns from the helper, so this wrapper is needed to stop
    // the test if the table did not grow.
    ASSERT_NO_FATAL_FAILURE(levels_past_sixty_four_());
    EXPECT_EQ(values(), before);
    EXPECT_EQ(vynExecStr("Int32 v = 40 ? 2;"), 0);
    EXPECT_EQ(global("v"), 42u);
}

// The walk over the levels above an operand (prefix levels passed, binary and postfix levels taken
// on the way up) compiles each text to the same words as the level-by-level parse past 64 levels.
TEST_F(OperatorTable, LevelWalkGivesTheWordsOfTheLevelByLevelParse)
{
    // The texts mix prefix, postfix, infix and chained assignment operators. The last two are
    // malformed or assign to a literal, so that error codes are compared between the two ways of
    // parsing as well.
    const char* const texts[] = {
        "Int32 i = 2; Int32 v = -i++ * ~-i;",
        "Int32[] a = {4, 5, 6}; Int32 v = -a[1]++ - a[2] * !a[0];",
        "Int32 x = 1, y = 2; Int32 v = x = y += 3;",
        "Int32 v = (1 < 2) == (2 > 1) != 0;",
        "Int32 v = !(1 && 0) || 2 & 3 ^ 1;",
        "Int32 b = 9; Int32 v = b << 2 + b % 2 >> 1;",
        "Int32 p = 3, q = 4; Int32 v; v =, p = q * 2 + 1;",
        "Int32 v = 3; v += v *= 2;",
        "Int32 v = 2 + ;",
        "Int32 v = 2 += 1;",
    };
    struct Result {
        int code;
        std::string text;
        std::uint32_t value;
        bool operator==(const Result&) const = default;
    };
    auto results = [&] {
        std::vector<Result> out;
        for (const char* text : texts) {
            int code = vynExecStr(text);
            out.push_back({code, last_text(), global("v")});
        }
        return out;
    };
    std::vector<Result> walked = results();
    EXPECT_EQ(walked[0].code, 0);
    // Addition binds tighter than the shifts, which run left to right: 9 << (2 + 1) is 72, and 72
    // >> 1 is 36.
    EXPECT_EQ(walked[5].value, 36u);
    EXPECT_NE(walked[8].code, 0);
    ASSERT_NO_FATAL_FAILURE(levels_past_sixty_four_());
    std::vector<Result> stepped = results();
    ASSERT_EQ(stepped.size(), walked.size());
    // Compared field by field so that a failure names the text and shows whether code, words or
    // value differs.
    for (std::size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(stepped[i].code, walked[i].code) << texts[i];
        EXPECT_EQ(stepped[i].text, walked[i].text) << texts[i];
        EXPECT_EQ(stepped[i].value, walked[i].value) << texts[i];
    }
}

// A folded expression leaves a single literal in the word text, mostly printed as unsigned, so -7
// / 2 = -3 appears as 4294967293. Division truncates toward zero, and shift counts are taken
// modulo 32: 1 << 33 gives 2. A true comparison gives all bits set, but !0 gives 1.
TEST_F(Folding, LiteralOperationsFoldToOneValue)
{
    // Hex literals with the top bit set act as unsigned: 0x80000000 / -1 divides by 4294967295 and
    // gives 0, and 0xFFFFFFFF >> 4 shifts in zeros. The decimal -8 >> 33 keeps its sign and gives
    // -4.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"10 - 3 - 2", "5"}, {"-7 / 2", "4294967293"}, {"-7 % 2", "4294967295"}, {"2147483600 + 100", "2147483700"},
        {"65536 * 65536", "0"}, {"1 << 33", "2"}, {"-8 >> 33", "4294967292"}, {"2 == 1 < 2", "0"},
        {"1 < 2", "4294967295"}, {"!0", "1"}, {"sizeof Int32 * 2", "8"}, {"~0", "-1"}, {"5 | 2 ^ 1", "7"}, {"6 & 3 | 8", "10"},
        {"0xFFFFFFFF >> 4", "268435455"}, {"0x80000000 / -1", "0"}, {"0xFFFFFFFF % 7", "3"}, {"0xFFFFFFFF > 2", "4294967295"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("Int32 v = ") + c.expression + ";";
        EXPECT_EQ(vynExecStr(text.c_str()), 0) << text;
        EXPECT_EQ(last_text(), c.text) << c.expression;
    }
    // A Float folds to its bit pattern: 3.0F is 0x40400000, or 1077936128.
    EXPECT_EQ(vynExecStr("Float f = 1.5F * 2;"), 0);
    EXPECT_EQ(last_text(), "1077936128");
    EXPECT_EQ(vynExecStr("Double d = 1.5 * 2;"), 0);
    // A Double takes two literals, the high word first, so that the low word ends on top of the
    // stack: 3.0 is 0x40080000 and 0.
    EXPECT_EQ(last_text(), "1074266112 0");
    EXPECT_EQ(global("d", 1), 0x40080000u);
}

// Dividing -2147483648 by -1 has no 32-bit result and faults on x86 just as a zero divisor does,
// so the folding has to report both. The text compiled afterwards shows that a report leaves the
// compiler usable.
TEST_F(Folding, DivisionByZeroAndOverflowAreReportedAndTheNextTextCompiles)
{
    for (const char* text : {"Int32 z = 7 / 0;", "Int32 z = 7 % 0;", "Int32 z = (1 << 31) / -1;", "Int32 z = (1 << 31) % -1;",
                             "Double zd = 1.5 / 0;"}) {
        // Emptied for each text, so that last() cannot match a report from the one before.
        g_reports.clear();
        EXPECT_EQ(vynExecStr(text), -71) << text;
        EXPECT_HAS(last(), "division by zero");
        EXPECT_EQ(vynExecStr("Int32 after = 3 * 4;"), 0) << text;
        EXPECT_EQ(global("after"), 12u);
    }
}

// Operand types choose the words: @ loads one cell and L@ a Double, and Int32 and UInt32 operands
// get different arithmetic words. In the binary cases the right operand is loaded first.
TEST_F(Expressions, OperatorWordText)
{
    ASSERT_EQ(vynExecStr("Int32 a = 9, b = 4; UInt32 u = 9, v = 2; Double p = 1.5, q = 2.5;"), 0);
    const struct {
        const char* text;
        const char* words;
    } cases[] = {
        {"Int32 c = a - b;", "b @ a @ -I_"},
        {"UInt32 w = u / v;", "v @ u @ /Iu"},
        {"Int32 t = p > q;", "q L@ p L@ $D_GT"},
        {"Int32 n = -a;", "a @ $I_NEG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vynExecStr(c.text), 0) << c.text;
        EXPECT_EQ(last_text(), c.words) << c.text;
    }
    EXPECT_EQ(global("c"), 5u);
    EXPECT_EQ(global("w"), 4u);
    EXPECT_EQ(global("t"), 0u);
    EXPECT_EQ(global("n"), static_cast<std::uint32_t>(-9));
    EXPECT_EQ(vynExecStr("Double d = 1.5; ++d;"), 0);
    // The text has to begin with the Double 1.0, high word 1072693248 and low word 0, which is the
    // step that ++ adds; rfind with position 0 tests for a prefix.
    EXPECT_EQ(last_text().rfind("1072693248 0 ", 0), 0u) << last_text();
}

TEST_F(Expressions, AssignmentsStoreIntoGlobals)
{
    // Compound assignments group from the right: y becomes 7 - 3 = 4 first, then x becomes 6 & 4 =
    // 4.
    ASSERT_EQ(vynExecStr("Int32 x = 6, y = 7, z = 3; x &= y -= z;"), 0);
    EXPECT_EQ(global("x"), 4u);
    EXPECT_EQ(global("y"), 4u);
    ASSERT_EQ(vynExecStr("Int32 p = 6, q = 7, r = 3; p -= q &= r;"), 0);
    EXPECT_EQ(global("p"), 3u);
    EXPECT_EQ(global("q"), 7u);
    // The =, form stores one value in both variables, and a fractional literal assigned to an
    // Int32 is cut to 5.
    ASSERT_EQ(vynExecStr("Int32 a, b, w; a =, b = 7; w = 5.7;"), 0);
    EXPECT_EQ(global("a"), 7u);
    EXPECT_EQ(global("b"), 7u);
    EXPECT_EQ(global("w"), 5u);
    // With =, each target gets the value in its own type: mj holds the integer 6 while md holds
    // 6.0, and later mj holds 4 while mk holds 4.0.
    ASSERT_EQ(vynExecStr("Double md; Int32 mi = 2; Int32 mj; md =, mj = mi * 3; Double mk; mj =, mk = 4;"), 0);
    EXPECT_EQ(global("mj"), 4u);
    for (const char* name : {"md", "mk"}) {
        double v;
        // The two cells are in memory order, low word first, so memcpy rebuilds the Double from
        // them.
        std::uint32_t cells[2] = {global(name), global(name, 1)};
        std::memcpy(&v, cells, 8);
        EXPECT_EQ(v, std::string(name) == "md" ? 6.0 : 4.0) << name;
    }
    ASSERT_EQ(vynExecStr("Double d = 1.5; ++d; Double e = 1.0; e -= 0.25;"), 0);
    double d, e;
    std::uint32_t cells[2] = {global("d"), global("d", 1)};
    std::memcpy(&d, cells, 8);
    cells[0] = global("e"), cells[1] = global("e", 1);
    std::memcpy(&e, cells, 8);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(e, 0.75);
    // Assignments used as values and increments in both forms.
    ASSERT_EQ(vynExecStr("Int32 i = 5; Int32 j = (i = 9) + 1; Int32 k = i++; Int32 m = ++i;"), 0);
    EXPECT_EQ(global("j"), 10u);
    EXPECT_EQ(global("k"), 9u);
    EXPECT_EQ(global("m"), 11u);
    EXPECT_EQ(global("i"), 11u);
}

TEST_F(Expressions, LiteralsAndCastsConvertAsTheRunTimeWords)
{
    // Out-of-range casts depend on the source type. The Double 3.0e9 wraps to 3000000000 -
    // 4294967296 = -1294967296, while the Float gives 0x80000000. Values in range are cut toward
    // zero, so -2.7 becomes -2.
    ASSERT_EQ(vynExecStr("Int32 a = Int32(3.0e9), b = Int32(3.0e9F), c = Int32(-2.7), d = Int32(2.5F);"), 0);
    EXPECT_EQ(global("a"), static_cast<std::uint32_t>(-1294967296));
    EXPECT_EQ(global("b"), 0x80000000u);
    EXPECT_EQ(global("c"), static_cast<std::uint32_t>(-2));
    EXPECT_EQ(global("d"), 2u);
    // Ten Int32 take 40 bytes, while bits are packed, so five fit in one byte. An enum name
    // without a value follows the one before it, making ec 6.
    ASSERT_EQ(vynExecStr("array A[10] of Int32; array B[5] of Bit; enum E { ea, eb = 5, ec }; UInt32 sa = sizeof A, sb = sizeof B;"), 0);
    EXPECT_EQ(global("sa"), 40u);
    EXPECT_EQ(global("sb"), 1u);
    ASSERT_EQ(vynExecStr("Int32 ev = ec;"), 0);
    EXPECT_EQ(global("ev"), 6u);
    // Constants take their declared type as '=' converts.
    ASSERT_EQ(vynExecStr("const Double K = 1; const Int32 J = 2.9; Double dk = K * 2.0; Int32 ij = J;"), 0);
    double dk;
    std::uint32_t cells[2] = {global("dk"), global("dk", 1)};
    std::memcpy(&dk, cells, 8);
    EXPECT_EQ(dk, 2.0);
    EXPECT_EQ(global("ij"), 2u);
}

// Each text must give both the expected code and the expected report. The last case refuses a
// Double variable for an Int32, although the literal in w = 5.7 is converted: only the literal's
// value is known at compile time.
TEST_F(Expressions, ErrorsNameTheOperatorAndTheTypes)
{
    const struct {
        const char* text;
        int code;
        const char* message;
    } cases[] = {
        {"Int32 k = 1 + ;", -138, "illegal operand"},
        {"Int32 k = ;", -138, "illegal operand"},
        {"Int32 k = (1 + 2;", -133, "expected ')'"},
        {"Int32 k = 1 + / 2;", -101, "incorrect using of operator \"/\" as operand"},
        {"Int32 k = \"a\" * 2;", -101, "incorrect binary operation \"*\" for types \"CString\" and \"Int32\""},
        {"Int32 x; 1 = x;", -101, "undefined variable \"1\" or undefined type in assignment"},
        {"Int32 a; Int32 b; a =, b ;", -101, "expected '=,' or '=' separated by spaces"},
        {"const Int32 K = 1; K = 2;", -101, "assignment to constant \"K\""},
        // A typeof value is a type record, no variable.
        {"String s; typeof s = String;", -138, "illegal operand"},
        {"Int32 i; (typeof i) := Int32;", -138, "illegal operand"},
        {"Int32 i; printf(\"%d\\n\", typeof i = Int32);", -138, "illegal operand"},
        {"Int32 g; Double e = 2.5; g = e;", -101, "cannot assign value of type \"Double\" to variable of type \"Int32\""},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.code) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

// The #error line makes the outcome visible: 7 / 2 is 3, so the first condition is false and its
// #error is skipped, while the second is true and ends the text with -101.
TEST_F(Expressions, ConditionsOfIfDirectivesAreCompiledAndRun)
{
    EXPECT_EQ(vynExecStr("#if 7 / 2 != 3\n#error \"fold\"\n#endif\n"), 0);
    g_reports.clear();
    EXPECT_EQ(vynExecStr("#if 7 / 2 == 3\n#error \"fold\"\n#endif\n"), -101);
    EXPECT_HAS(last(), "user defined error \"fold\"");
}

}  // namespace
}  // namespace vyn::test
