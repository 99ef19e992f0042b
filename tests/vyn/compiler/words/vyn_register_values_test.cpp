// A for loop's variable kept in EAX across the turn (its slot still written every turn) and its
// reload dropped where EAX holds it: loops whose variable the body changes directly, through a
// pointer, in a nested loop or on a continue path, element stores and fetches indexed by it, steps
// of every form, gotos into the body, and the same programs as debug code.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/compiler/words/marking_loop_listing.h"
#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynRegisterValues = orvel::test::VynTextRun;

const char* const loops_ =
        "Int32 g = 0;\n"
        "UInt8 flags[100];\n"
        "UInt8 marks[100];\n"
        "UInt8 seen[60];\n"
        "void bump(raw Int32* p) { *p += 3; }\n"
        "Int32 side(Int32 v) { g += v; return v; }\n"
        "void f()\n"
        "{\n"
        "    Int32 s = 0; Int32 i; Int32 t = 0;\n"
        "    for (i = 0; i < 20; i++) { if (i == 4) i += 5; s += i; }\n"
        "    printf(\"body %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 30; i++) { bump(&i); s += i; }\n"
        "    printf(\"pointer %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    s = 0;\n"
        "    for (i = 0; i < 10; i++) { for (Int32 j = 0; j < 3; j++) { i++; s += j; } }\n"
        "    printf(\"nested %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 20; i++) { if (i == 3) { i += 4; continue; } if (i > 15) continue; s += i; }\n"
        "    printf(\"continue %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (Int32 k = 2; k < 100; k += 7) { flags[k] = 1; s += flags[k]; t = k; }\n"
        "    printf(\"element %d %d\\n\", s, t);\n"
        "    s = 0;\n"
        "    for (Int32 k = 0; k < 100; k++) { if (flags[k]) s += k; }\n"
        "    printf(\"fetch %d\\n\", s);\n"
        "    Int32 a[10];\n"
        "    for (Int32 k = 0; k < 10; k++) { a[k] = k * k; }\n"
        "    s = 0;\n"
        "    for (Int32 k = 9; k >= 0; k -= 1) { s += a[k]; a[k] = 0; }\n"
        "    printf(\"local array %d %d\\n\", s, a[3]);\n"
        "    s = 0;\n"
        "    Int32 step = 3;\n"
        "    for (i = -5; i < 200000; i += step) { s++; if (s == 10) step = 50000; }\n"
        "    printf(\"long %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 10; i += side(2)) { s += i; }\n"
        "    printf(\"call step %d %d %d\\n\", i, s, g);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 10; i = i + 3) { s += i; }\n"
        "    printf(\"plain step %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 10; i++) { s += i; if (s > 20) break; }\n"
        "    printf(\"break %d %d\\n\", i, s);\n"
        "    Int32 m = 5; s = 0; t = 9;\n"
        "    for (; m < 100; m += 9) { marks[m] = 2; }\n"
        "    for (m = 0; m < 100; m++) { s += marks[m] * m; }\n"
        "    printf(\"entry %d\\n\", s);\n"
        "    for (m = 0; m < 50; m++) { if (m == 10) { m = 30; t = 77; continue; } seen[m] = 1; }\n"
        "    s = 0;\n"
        "    for (m = 0; m < 60; m++) { s += seen[m] * m; }\n"
        "    printf(\"continue eax %d %d\\n\", s, t);\n"
        "}\n"
        "f();\n";

const char* const jumps_ =
        "void f()\n"
        "{\n"
        "    Int32 s = 0; Int32 i = 0; Int32 n = 0;\n"
        "    goto inside;\n"
        "    for (i = 0; i < 8; i++) {\n"
        "        s += 100;\n"
        "inside:\n"
        "        s += i;\n"
        "        n++;\n"
        "    }\n"
        "    printf(\"goto %d %d %d\\n\", i, s, n);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 6; i++) {\n"
        "again:\n"
        "        s += i;\n"
        "        if (s == 3) goto again;\n"
        "    }\n"
        "    printf(\"back %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 5; i++) { Int32 j = i; j += 10; s += j; i++; }\n"
        "    printf(\"block %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 5 || s < 3; i++) { s++; }\n"
        "    printf(\"or %d %d\\n\", i, s);\n"
        "}\n"
        "f();\n";

// Element stores of every width indexed by the variable: an index out of range reports as before,
// caught or not.
const char* const out_of_range_ =
        "UInt8 flags[50];\n"
        "Int16 words[50];\n"
        "Int32 cells[50];\n"
        "void f(Int32 n)\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    for (Int32 k = 0; k < n; k += 7) { flags[k] = 3; words[k] = Int16(k); cells[k] = k * 2; s += k; }\n"
        "    printf(\"filled %d %d %d %d\\n\", s, flags[49], words[49], cells[49]);\n"
        "}\n"
        "f(50);\n"
        "void g(Int32 n) { try { f(n); } catch (...) { printf(\"caught\\n\"); } }\n"
        "g(60);\n"
        "f(70);\n";

TEST_F(VynRegisterValues, LoopVariablesKeepTheirValues)
{
    expect_output({
        {loops_, "body 20 160\npointer 32 136\nnested 12 9\ncontinue 20 95\nelement 14 93\nfetch 665\nlocal array 285 0\nlong 200022 13\ncall step 10 20 10\nplain step 12 18\nbreak 6 21\nentry 1100\ncontinue eax 805 77\n"},
        {jumps_, "goto 8 728 8\nback 6 17\nblock 6 36\nor 5 5\n"},
        {std::string("#pragma debug(on)\n") + loops_, "body 20 160\npointer 32 136\nnested 12 9\ncontinue 20 95\nelement 14 93\nfetch 665\nlocal array 285 0\nlong 200022 13\ncall step 10 20 10\nplain step 12 18\nbreak 6 21\nentry 1100\ncontinue eax 805 77\n"},
        {std::string("#pragma debug(on)\n") + jumps_, "goto 8 728 8\nback 6 17\nblock 6 36\nor 5 5\n"},
    });
    expect_report({
        {out_of_range_, "filled 196 3 49 98\ncaught\n"},
        {out_of_range_, "array index (56) is more then maximum (49)"},
    });
}

// The marking loop's turn keeps the variable in EAX: from the jump back's target to it nothing
// loads a local into EAX on the way taken, and the test compares EAX.
TEST_F(VynRegisterValues, TheMarkingLoopKeepsItsVariableInEax)
{
    Run r = vyn(orvel::test::marking_loop_script);
    EXPECT_NE(r.out.find("33\n"), std::string::npos) << r.out;
    auto [lines, back, target, after] = orvel::test::marking_loop_listing(r.out);
    ASSERT_LT(back, lines.size()) << r.out;
    EXPECT_NE(lines[back - 1].find("cmp    eax"), std::string::npos) << r.out;
    // (but the refused element's way, after its call, which loads it again)
    for (std::size_t k = target; k < back; ++k) {
        if (k > 0 && lines[k - 1].find(" call ") != std::string::npos) continue;
        EXPECT_EQ(lines[k].find("mov    eax, [ebp"), std::string::npos) << lines[k] << "\n" << r.out;
    }
}

// Loops bounded by another local (read again every turn): the variable kept in EAX, the body's
// first index computed from it without loading it again. The bound or the variable changed in the
// body, element stores alone, an unsigned variable, a step by a local, a count down, continue and
// break.
const char* const bounded_ =
        "Int32 a[60];\n"
        "UInt8 g8[50];\n"
        "Int16 g16[50];\n"
        "Int32 f(Int32 n, Int32 d, UInt32 m, Int32 lo)\n"
        "{\n"
        "    for (Int32 k = 0; k < 60; k++) { a[k] = k * 3 - 7; }\n"
        "    Int32 s = 0;\n"
        "    for (Int32 k = 0; k < n; k++) { s += a[k * n + 1] - a[k + n]; }\n"
        "    printf(\"index %d\\n\", s);\n"
        "    s = 0;\n"
        "    Int32 b = n;\n"
        "    for (Int32 k = 0; k < b; k++) { if (k == 2) b = 5; s += k; }\n"
        "    printf(\"bound %d %d\\n\", s, b);\n"
        "    s = 0;\n"
        "    for (Int32 k = 0; k < n; k++) { k += 1; s += k * 10; }\n"
        "    printf(\"variable %d\\n\", s);\n"
        "    for (Int32 k = 0; k < n; k++) { g8[k] = UInt8(200 + k); g16[k] = Int16(-k); }\n"
        "    printf(\"stores %d %d %d %d\\n\", g8[0], g8[n - 1], g16[n - 1], g8[n]);\n"
        "    UInt32 us = 0;\n"
        "    for (UInt32 k = 1; k < m; k++) { us += k; }\n"
        "    printf(\"unsigned %u\\n\", us);\n"
        "    s = 0;\n"
        "    for (Int32 k = 0; k < n; k += d) { s = s * 2 + k; }\n"
        "    printf(\"step %d\\n\", s);\n"
        "    s = 0;\n"
        "    for (Int32 k = n; k > lo; k--) { s = s * 3 + a[k]; }\n"
        "    printf(\"down %d\\n\", s);\n"
        "    s = 0;\n"
        "    for (Int32 k = 0; k < n; k++) { if (k % 3 == 1) continue; if (k > 6) break; s += a[k]; }\n"
        "    printf(\"jumps %d\\n\", s);\n"
        "    return s;\n"
        "}\n"
        "f(8, 3, 5, 4);\n"
        "f(1, 1, 0, 0);\n";

// Stores alone in a loop bounded by a local, and an index computed from the variable: an index out
// of range reports its value, caught or not.
const char* const bounded_out_of_range_ =
        "UInt8 flags[50];\n"
        "Int32 cells[50];\n"
        "void f(Int32 n) { for (Int32 k = 0; k < n; k++) { flags[k] = 1; cells[k] = k; } printf(\"filled %d\\n\", cells[n - 1]); }\n"
        "Int32 h(Int32 n) { Int32 s = 0; for (Int32 k = 0; k < n; k++) { s += cells[k * 7 + 1]; } return s; }\n"
        "f(50); printf(\"%d\\n\", h(7));\n"
        "void g(Int32 n) { try { f(n); } catch (...) { printf(\"caught\\n\"); } }\n"
        "g(51);\n";

TEST_F(VynRegisterValues, LoopsBoundedByALocalKeepTheirVariable)
{
    const std::string out = "index 420\nbound 10 5\nvariable 160\nstores 200 207 -7 0\nunsigned 10\nstep 12\ndown 626\njumps 13\nindex 0\nbound 0 1\nvariable 10\nstores 200 200 0 201\nunsigned 0\nstep 0\ndown -4\njumps -7\n";
    for (const char* mode : {"", "#pragma release(on)\n", "#pragma debug(on)\n"}) {
        SCOPED_TRACE(mode);
        expect_output({{std::string(mode) + bounded_, out}});
    }
    expect_report({
        {std::string(bounded_out_of_range_) + "f(52);", "filled 49\n154\ncaught\n"},
        {std::string(bounded_out_of_range_) + "f(52);", "array index (50) is more then maximum (49)"},
        {std::string(bounded_out_of_range_) + "h(8);", "array index (50) is more then maximum (49)"},
    });
}

}  // namespace
