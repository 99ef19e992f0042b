// Loops `for (...; k < bound; ...)` whose body is nothing but stores into one global array indexed
// by k, the array's count at least the bound: after the first turn the loop goes back past the
// element test while k is in 0 .. bound-1 (unsigned compare), and through the test when k went
// negative. Values, the variable at every exit, refused indexes (caught and reported) and a null
// array must be those of a loop that tests every turn.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/compiler/words/marking_loop_listing.h"
#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynLoopBoundStores = orvel::test::VynTextRun;

const char* const values_ =
        "UInt8 b[20];\n"
        "Int16 w[20];\n"
        "Int32 c[20];\n"
        "Int64 q[20];\n"
        "void f(Int32 from, Int32 step)\n"
        "{\n"
        "    Int32 k;\n"
        "    for (k = 0; k < 20; k++) { b[k] = 1; }\n"
        "    printf(\"all %d %d %d\\n\", k, b[0], b[19]);\n"
        "    for (k = from; k < 20; k += step) { w[k] = -3; }\n"
        "    printf(\"step %d %d %d %d\\n\", k, w[from], w[from + step], w[from + 1]);\n"
        "    for (k = 2; k < 15; k += 4) { c[k] = 7; c[k] = 9; }\n"
        "    printf(\"twice %d %d %d %d\\n\", k, c[2], c[14], c[15]);\n"
        "    for (k = 1; k < 20; k += 6) { q[k] = 5; }\n"
        "    printf(\"wide %d %d %d\\n\", k, q[19], q[18]);\n"
        "    for (k = 25; k < 20; k++) { b[k] = 2; }\n"
        "    printf(\"none %d\\n\", k);\n"
        "    for (k = 0; k < 20; k++) { b[k] = 0; w[k] = 0; }\n"
        "    printf(\"two arrays %d %d %d\\n\", k, b[19], w[19]);\n"
        "    Int32 s = 0;\n"
        "    for (Int32 j = 0; j < 4; j++) { for (k = j; k < 20; k += 4) { c[k] = j; } s += k; }\n"
        "    printf(\"nested %d %d %d %d\\n\", k, s, c[17], c[19]);\n"
        "}\n"
        "f(3, 5);\n";
const char* const values_out_ = "all 20 1 1\nstep 23 -3 -3 0\ntwice 18 9 9 0\nwide 25 5 0\nnone 25\n"
                                "two arrays 20 0 0\nnested 23 86 1 3\n";

// Indexes refused inside such loops, caught: the variable holds the refused index.
const char* const caught_ =
        "UInt8 b[20];\n"
        "void f(Int32 from, Int32 step)\n"
        "{\n"
        "    Int32 k = 0;\n"
        "    try {\n"
        "        for (k = from; k < 20; k += step) { b[k] = 1; }\n"
        "        printf(\"done\");\n"
        "    } catch (...) {\n"
        "        printf(\"caught\");\n"
        "    }\n"
        "    printf(\" %d\\n\", k);\n"
        "}\n"
        "f(-2, 1);\n"
        "f(9, -4);\n"
        "f(5, 2147483647);\n"
        "f(0, 7);\n";
const char* const caught_out_ = "caught -2\ncaught -3\ncaught -2147483644\ndone 21\n";

TEST_F(VynLoopBoundStores, ValuesAndTheVariableAsWhenEveryTurnIsTested)
{
    expect_output({
        {values_, values_out_},
        {caught_, caught_out_},
        {std::string("#pragma debug(on)\n") + values_, values_out_},
        {std::string("#pragma debug(on)\n") + caught_, caught_out_},
        {std::string("#pragma chk_index(off)\n") + values_, values_out_},
    });
}

TEST_F(VynLoopBoundStores, RefusedIndexesAndANullArrayReportAsBefore)
{
    const char* const negative_start = "UInt8 b[20];\n"
                                       "void f(Int32 from) { for (Int32 k = from; k < 20; k++) { b[k] = 1; } }\n"
                                       "f(0); printf(\"ok\\n\"); f(-5);\n";
    const char* const negative_later = "Int32 c[20];\n"
                                       "void g(Int32 step) { for (Int32 k = 10; k < 20; k += step) { c[k] = 1; } }\n"
                                       "g(3); printf(\"ok\\n\"); g(-6);\n";
    const char* const null_array = "UInt8[20] b = NULL;\n"
                                   "void f() { for (Int32 k = 0; k < 20; k++) { b[k] = 1; } }\n"
                                   "f();\n";
    expect_report({
        {negative_start, "ok\n"},
        {negative_start, "array index (-5) is negative"},
        {negative_start, "Last functions:\n  void f(Int32)"},
        {negative_later, "ok\n"},
        {negative_later, "array index (-2) is negative"},
        {negative_later, "Last functions:\n  void g(Int32)"},
        {null_array, "NULL pointer"},
        {null_array, "Last functions:\n  void f(void)"},
    });
}

// Whether the loop of `m` goes back past the (first) element test: a turn with no call, no test of
// the array and no compare but the loop's (a second store keeps its own test); else the loop keeps
// its test in every turn.
TEST_F(VynLoopBoundStores, OnlyABoundWithinTheCountOfOneArraySkipsTheTest)
{
    struct Shape {
        const char* body;
        bool        skips;
        int         tests;   // element tests left in the turn
    };
    const Shape shapes[] = {
        {"UInt8 b[100]; void m(Int32 p) { for (Int32 k = p; k < 100; k += p) { b[k] = 1; } }", true, 0},
        {"Int32 c[100]; void m(Int32 p) { for (Int32 k = 0; k < 60; k++) { c[k] = 4; c[k] = 5; } }", true, 1},
        {"Int32 c[100]; void m(Int32 p) { for (Int32 k = 0; k < 101; k++) { c[k] = 4; } }", false, 0},
        {"Int32 c[100]; void m(Int32 p) { for (Int32 k = 0; k <= 50; k++) { c[k] = 4; } }", false, 0},
        {"UInt8 b[100]; Int32 c[100]; void m(Int32 p) { for (Int32 k = 0; k < 50; k++) { b[k] = 1; c[k] = 4; } }", false, 0},
        {"#pragma chk_index(off)\nUInt8 b[100]; void m(Int32 p) { for (Int32 k = 0; k < 50; k++) { b[k] = 1; } }", false, 0},
    };
    for (const Shape& s : shapes) {
        Run r = vyn(std::string("#pragma pr_asm(1)\n") + s.body + " m(3);");
        auto [lines, back, target, after] = orvel::test::marking_loop_listing(r.out);
        bool past = back < lines.size() && lines[back].find(" jb ") != std::string::npos;
        EXPECT_EQ(past, s.skips) << s.body << "\n" << r.out;
        if (!past) continue;
        // The turn: the stores, the step and the loop's compare; the jump back through the test
        // follows for a negative variable.
        int calls = 0, arrays = 0, indexes = 0;
        for (std::size_t k = target; k < back; ++k) {
            calls += lines[k].find(" call ") != std::string::npos;
            arrays += lines[k].find("cmp    ecx") != std::string::npos;
            indexes += k + 1 < back && lines[k].find("cmp    eax") != std::string::npos;   // not the loop's compare
        }
        EXPECT_EQ(calls, s.tests) << r.out;
        EXPECT_EQ(arrays, s.tests) << r.out;
        EXPECT_EQ(indexes, s.tests) << r.out;
        EXPECT_NE(lines[back - 1].find("cmp    eax"), std::string::npos) << r.out;
        EXPECT_NE(lines[back + 1].find(" jl "), std::string::npos) << r.out;
        EXPECT_LT(orvel::test::jump_back_target(lines, back + 1, " jl "), target) << r.out;
    }
}

}  // namespace
