// Statements outside functions: blocks, if/else, loops, switch, break and continue, run at once
// as the text is read; their effects are read back from globals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

class TopStatements : public DeclTest {
protected:
    static std::uint32_t global(const char* name, int word = 0)
    {
        IdentRecord* r = ident_lookup(name_intern(name));
        if (!r || !r->value) return 0xDEADBEEF;
        auto* cell = reinterpret_cast<std::uint32_t*>(word_data_cell(reinterpret_cast<WordRecord*>(r->value)));
        return cell[word];
    }
    static std::int32_t value(const char* name) { return static_cast<std::int32_t>(global(name)); }
};

TEST_F(TopStatements, ForIfAndElseRunAtOnce)
{
    ASSERT_EQ(vynExecStr("Int32 s = 0, i; for (i = 0; i < 5; i++) { s += i; } Int32 t = s; if (s == 10) s = 1; else s = 2;"), 0)
        << last();
    EXPECT_EQ(value("t"), 10);
    EXPECT_EQ(value("s"), 1);
    EXPECT_EQ(value("i"), 5);
}

// Each text leaves its result in its global r<n>.
TEST_F(TopStatements, ControlFlowLeavesItsResultInAGlobal)
{
    const struct {
        const char* text;
        std::int32_t result;
    } cases[] = {
        {"Int32 r1 = 0, i1 = 0; while (i1 < 9) { i1++; if (i1 == 2) continue; if (i1 == 4) break; r1 = r1 * 10 + i1; }", 13},
        {"Int32 r2 = 7; while (0) { r2 = 1; }", 7},
        {"Int32 r3 = 0, a3, b3; for (a3 = 0; a3 < 3; a3++) { for (b3 = 0; b3 < 3; b3++) { if (b3 == 2) break; r3++; } }", 6},
        {"Int32 r4 = 0, k4 = 2; switch (k4) { case 1: r4 += 1; case 2: case 3: r4 += 10; case 4: r4 += 100; break; default: r4 += 1000; }", 110},
        {"Int32 r5 = 0, k5 = 7; switch (k5) { case 1: r5 += 1; break; default: r5 += 1000; }", 1000},
        {"Int32 r6 = 0; switch { case 1 > 2: r6 = 1; break; case 2 > 1: r6 = 2; break; }", 2},
        {"Int32 r7 = 0; loop { r7++; if (r7 == 4) break; }", 4},
        {"Int32 r8 = 0, i8; for (i8 = 0; i8 < 4; i8++) { if (i8 == 1) continue; r8 += i8; }", 5},
        {"Int32 r9 = 0; { r9 = 1; break; r9 = 2; } r9 += 10;", 11},
        {"Int32 r10 = 0, i10 = 0; while (i10 < 3) { i10++; switch (i10) { case 2: break; default: r10 += i10; } }", 4},
        {"Int32 r11 = 5; if (r11 > 9) { r11 = 1; } else if (r11 > 4) { r11 = 2; } else { r11 = 3; }", 2},
        {"Int32 r12 = 0, i12; for (i12 = 0, r12 = 100; i12 < 2; i12++, r12++) { }", 102},
        {"Int32 r13 = 0; for (Int32 i = 0; i < 5; i++) { r13 += i; } if (r13 == 10) r13 = 1; else r13 = 2;", 1},
        {"Int64 r14; { Int64 x = 1; Int32 y = 2; r14 = y * 10 + x; }", 21},
        {"Int32 r15 = 0, i15; for (i15 = 0; i15 < 3; i15++) { Int32 t = i15 * 2; r15 += t; }", 6},
        {"Int32 r16; { Int32 x = 1; { Int32 x = 2; r16 = x; } r16 = r16 * 10 + x; }", 21},
        {"Int32 r17 = 5; { Int32 y; r17 = y; }", 0},
        {"Int32 r19 = 0; for (i in 1 .. 3) { r19 = r19 * 10 + i; }", 123},
        {"Int32 r20 = 0, v20; for (v20 in 2 .. 1 + 2) { r20 += v20; } r20 = r20 * 10 + v20;", 54},
        {"Int32 r21 = 0; for (i in 3 .. 2) { r21 = 1; }", 0},
        {"Int32 r22 = 0; for (i in 1 .. 5) { if (i == 2) continue; if (i == 4) break; r22 += i; }", 4},
        {"Int32 r23 = 1; goto past23; r23 = 2; past23: r23 += 10;", 11},
        {"Int32 r24 = 0; again24: r24++; if (r24 < 3) goto again24; r24 *= 10;", 30},
        // A call right after a loop looks ahead from the replay's last token.
        {"Int32 r18 = 0; while (r18 < 3) { r18++; } printf(\"\"); r18 += 10;", 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vynExecStr(c.text), 0) << c.text << ": " << last();
        std::string text = c.text;
        std::string name = text.substr(6, text.find_first_of(" ;", 6) - 6);
        EXPECT_EQ(value(name.c_str()), c.result) << c.text;
    }
}

TEST_F(TopStatements, A64BitLocalHoldsBothHalves)
{
    ASSERT_EQ(vynExecStr("Int64 g; { Int32 a = 7; Int64 x = 5000000001; Int32 b = 9; g = x + a + b; }"), 0) << last();
    EXPECT_EQ(global("g"), 5000000017u & 0xFFFFFFFFu);
    EXPECT_EQ(global("g", 1), 1u);
}

// Generated blocks at and past the limits of local words.
TEST_F(TopStatements, BlocksStopAtTheirLimitsOfLocalWords)
{
    auto locals = [](const char* type, int count, const char* prefix) {
        std::string text;
        for (int i = 0; i < count; ++i) text += std::string(type) + " " + prefix + std::to_string(i) + "; ";
        return text;
    };
    // count blocks, one inside the other, each with a local; the innermost sets the global named.
    auto nested = [](int count, const std::string& name) {
        std::string text = "Int32 " + name + " = 0; ";
        for (int i = 0; i < count; ++i) text += "{ Int32 n" + std::to_string(i) + " = 1; ";
        text += name + " = 2; ";
        for (int i = 0; i < count; ++i) text += "} ";
        return text;
    };
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"{ " + locals("Int32", 513, "a") + "}", "too many local variables in block, max is 512 32-bit words"},
        {"{ " + locals("Int64", 256, "b") + "Int32 c; }", "too many local variables in block, max is 512 32-bit words"},
        {"{ " + locals("Int32", 300, "d") + "{ " + locals("Int32", 245, "e") + "} }",
         "too many local variables in block, total max is 544 32-bit words"},
        // The limits come before the name check.
        {"{ " + locals("Int32", 512, "h") + "Int32 h7; }", "too many local variables in block, max is 512 32-bit words"},
        // The 255th nested block with locals would have the block number 256.
        {nested(255, "deep1"), "too many local blocks, max is 255"},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_NE(vynExecStr(c.text.c_str()), 0);
        EXPECT_HAS(last(), c.message);
    }
    // At the limits exactly: both blocks run.
    std::string fits = "Int32 lim = 0; { " + locals("Int32", 300, "f") + "{ " + locals("Int32", 244, "g") + "lim = 1; } }";
    ASSERT_EQ(vynExecStr(fits.c_str()), 0) << last();
    EXPECT_EQ(value("lim"), 1);
    ASSERT_EQ(vynExecStr(nested(254, "deep2").c_str()), 0) << last();
    EXPECT_EQ(value("deep2"), 2);
}

// A second local of one name in a top-level block is refused, except hidden names ("$...") and
// while can_redef is 2, where the later local is the one the name reads, also each time a goto
// back reads both declarations again.
TEST_F(TopStatements, ASecondLocalOfANameInOneBlock)
{
    EXPECT_NE(vynExecStr("{ Int32 x = 1; Int32 x = 2; }"), 0);
    EXPECT_HAS(last(), "identifier \"x\" is already defined in local block");
    ASSERT_EQ(vynExecStr("Int32 d1 = 0; { Int32 $h = 1; Int32 $h = 2; d1 = $h; }"), 0) << last();
    EXPECT_EQ(value("d1"), 2);
    ASSERT_EQ(vynExecStr("#pragma push\n#pragma can_redef(2)\nInt32 d2 = 0, n2 = 0; { L: Int32 x = 1; Int32 x = 2; n2++; "
                         "if (n2 < 600) goto L; d2 = x; }\n#pragma pop\n"),
              0)
        << last();
    EXPECT_EQ(value("d2"), 2);
    EXPECT_EQ(value("n2"), 600);
}

TEST_F(TopStatements, ARangeOverInt64StepsBothHalves)
{
    ASSERT_EQ(vynExecStr("Int64 w = 0; for (q in 4294967295 .. 4294967297) { w += q; }"), 0) << last();
    std::uint64_t w = std::uint64_t(global("w", 1)) << 32 | global("w");
    EXPECT_EQ(w, 3u * 4294967296u);
}

TEST_F(TopStatements, ExitEndsTheTextUnlessItIsSkipped)
{
    EXPECT_EQ(vynExecStr("Int32 x1 = 0; if (0) exit; while (1) { x1++; if (x1 == 3) { exit; } } x1 = 100;"), 3);
    EXPECT_EQ(value("x1"), 3);
    // The next text runs from the start.
    ASSERT_EQ(vynExecStr("Int32 x2 = 1; { x2 = 2; }"), 0) << last();
    EXPECT_EQ(value("x2"), 2);
}

TEST_F(TopStatements, MisusedStatementsAreReported)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"return 1;", "'return' outside function"},
        {"switch (1) { default: ; case 1: ; }", "'case' after 'default' not allowed"},
        {"switch (1) { default: ; default: ; }", "second 'default' in 'switch'"},
        {"case 1: ;", "'case' without 'switch'"},
        {"else ;", "'else' without 'if'"},
        {"while (0) r = 1;", "expected '{'"},
        {"break;", "'break' outside 'switch', 'loop', 'while', 'for' or 'block'"},
        // Outside any loop a continue names no label there is.
        {"continue;", "label \";\" not found"},
        {"Int32 e1; for (e1 = 0; e1 < 2; e1++) { break nowhere; }", "label \"nowhere\" not found"},
        // A literal names no label: its kind's name is shown.
        {"Int32 e7 = 0; while (e7 < 1) { e7++; break 5; }", "label \"<lit Int32>\" not found"},
        {"for (Int32 e2 = 0; e2 < 2, e2++) { }", "expecting ';' in \"for\" statement"},
        {"Int32 e3; for (e3 = 0 e3 < 2; e3++) { }", "expecting ';' in \"for\" statement"},
        // The head is read with `in` as no operator: before it only a variable name may stand.
        {"Int32 e5; for (e5 + 1 in 1 .. 2) { }", "expected lvalue in \"for\" statement"},
        {"Int32 e6; Int32[] a6 = {1, 2}; for (e6 = 2 in a6; e6; e6 = 0) { }", "expected lvalue in \"for\" statement"},
        // A goto names its label: a number or ';' after it is misused.
        {"Int32 e4 = 0; goto 5; e4 = 1;", "incorrect usage of word \"<unknown>\""},
        {"goto;", "incorrect usage of reserved identifier \";\""},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_NE(vynExecStr(c.text), 0) << c.text;
        EXPECT_HAS(last(), c.message);
    }
    EXPECT_EQ(vynExecStr("continue;"), -120);
    EXPECT_EQ(vynExecStr("if (0) { continue; }"), -120);
    // A failure inside a loop leaves no skip mode behind.
    ASSERT_EQ(vynExecStr("Int32 after = 3;"), 0) << last();
    EXPECT_EQ(value("after"), 3);
}

// A type that no name follows: the token after it decides. Nothing declared before a ';' or a
// word that goes on as a statement; a number opens a function header, which needs a name.
TEST_F(TopStatements, ATypeWithoutANameIsDecidedByTheTokenAfterIt)
{
    const struct {
        const char* text;
        int result;
        const char* message;
    } cases[] = {
        {"Int32; Int32 n1 = 4;", 0, nullptr},
        {"Int32 + 1; Int32 n2 = 4;", 0, nullptr},
        {"Int32 1; Int32 n3 = 4;", -112, "expected '('"},
        {"String 5; Int32 n4 = 4;", -112, "expected '('"},
        {"Int32 1 { } Int32 n5 = 4;", -112, "expected '('"},
        {"Int32 a6 b6; Int32 n6 = 4;", -109, "undefined word \"b6\""},
        // Only an Int32 literal opens a header; other literals go on as a statement.
        {"Int32 5u; Int32 n7 = 4;", 0, nullptr},
        {"Int32 0x10; Int32 n8 = 4;", 0, nullptr},
        {"Int32 5L; Int32 n9 = 4;", 0, nullptr},
        {"Int32 1.5; Int32 n10 = 4;", 0, nullptr},
        {"Int32 'c'; Int32 n11 = 4;", 0, nullptr},
        {"Int32 \"s\"; Int32 n12 = 4;", 0, nullptr},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.result) << c.text;
        if (c.message) EXPECT_HAS(last(), c.message);
        else EXPECT_EQ(last(), "") << c.text;
    }
    EXPECT_EQ(value("n1"), 4);
    EXPECT_EQ(value("n2"), 4);
    for (const char* name : {"n7", "n8", "n9", "n10", "n11", "n12"}) EXPECT_EQ(value(name), 4) << name;
    for (const char* name : {"n3", "n4", "n5", "n6"}) EXPECT_EQ(global(name), 0xDEADBEEF) << name;
}

// The debugger's statement hook is called with event 44 before each statement executed.
TEST_F(TopStatements, TheStatementHookSeesEveryStatement)
{
    static std::vector<std::uint32_t> events;
    events.clear();
    hook_set([](std::uint32_t event, std::uint32_t) -> std::uint32_t {
        events.push_back(event);
        return 0;
    });
    int result = vynExecStr("Int32 r = 0; { r = 1; r = 2; } if (r == 2) r = 3;");
    hook_clear();
    ASSERT_EQ(result, 0) << last();
    EXPECT_EQ(value("r"), 3);
    EXPECT_EQ(events, (std::vector<std::uint32_t>{44, 44, 44, 44, 44}));
}

}  // namespace
}  // namespace vyn::test
