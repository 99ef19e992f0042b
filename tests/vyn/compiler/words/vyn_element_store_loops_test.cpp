// Loops whose body is nothing but element stores indexed by the loop variable: the variable lives
// in EAX through the turns and reaches its slot at the exit, so its value after the loop, in a
// catch of an index refused inside the loop, and in the error report must be those of a loop that
// writes it every turn. The index and the array's address are tested under one branch.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/compiler/words/marking_loop_listing.h"
#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynElementStoreLoops = orvel::test::VynTextRun;

const char* const exits_ =
        "UInt8 flags[50];\n"
        "Int16 words[50];\n"
        "Int32 cells[50];\n"
        "void f()\n"
        "{\n"
        "    Int32 k;\n"
        "    for (k = 3; k < 50; k += 4) { flags[k] = 7; }\n"
        "    printf(\"step %d %d %d\\n\", k, flags[47], flags[46]);\n"
        "    Int32 p = 5;\n"
        "    for (k = 1; k < 50; k += p) { words[k] = 9; cells[k] = -2; }\n"
        "    printf(\"two %d %d %d\\n\", k, words[46], cells[46]);\n"
        "    for (k = 0; k < 50; k++) { }\n"
        "    printf(\"empty %d\\n\", k);\n"
        "    for (k = 60; k < 50; k++) { flags[k] = 1; }\n"
        "    printf(\"none %d\\n\", k);\n"
        "    for (k = 49; k >= 0; k -= 2) { cells[k] = 3; }\n"
        "    printf(\"down %d %d %d\\n\", k, cells[1], cells[0]);\n"
        "    Int32 s = 0;\n"
        "    for (Int32 j = 0; j < 5; j++) { for (k = j; k < 50; k += 10) { flags[k] = 2; } s += k; }\n"
        "    printf(\"nested %d %d\\n\", k, s);\n"
        "}\n"
        "f();\n";
const char* const exits_out_ = "step 51 7 0\ntwo 51 9 -2\nempty 50\nnone 60\ndown -1 3 0\nnested 54 260\n";

// An index refused inside such a loop: the catch reads the variable's value at the refusal.
const char* const caught_ =
        "UInt8 flags[50];\n"
        "Int32 last = 0;\n"
        "void f(Int32 from, Int32 step)\n"
        "{\n"
        "    Int32 k = 0;\n"
        "    try {\n"
        "        for (k = from; k < 60; k += step) { flags[k] = 1; }\n"
        "    } catch (...) {\n"
        "        printf(\"caught at %d\\n\", k);\n"
        "    }\n"
        "    last = k;\n"
        "}\n"
        "f(0, 7);\n"
        "printf(\"last %d\\n\", last);\n"
        "f(40, -3);\n"
        "printf(\"last %d\\n\", last);\n"
        "f(5, 11);\n"
        "printf(\"last %d\\n\", last);\n";
const char* const caught_out_ = "caught at 56\nlast 56\ncaught at -2\nlast -2\nlast 60\n";

TEST_F(VynElementStoreLoops, TheVariableKeepsItsValueAtEveryExit)
{
    expect_output({
        {exits_, exits_out_},
        {caught_, caught_out_},
        {std::string("#pragma debug(on)\n") + exits_, exits_out_},
        {std::string("#pragma debug(on)\n") + caught_, caught_out_},
    });
}

TEST_F(VynElementStoreLoops, RefusedIndexesReportAsBefore)
{
    const char* const negative = "UInt8 flags[50];\n"
                                 "void f(Int32 step) { for (Int32 k = 10; k < 50; k += step) { flags[k] = 1; } }\n"
                                 "f(3); printf(\"ok\\n\");\n"
                                 "f(-4);\n";
    const char* const above = "Int32 cells[40];\n"
                              "void f() { for (Int32 k = 0; k < 45; k += 2) { cells[k] = 1; } }\n"
                              "f();\n";
    expect_report({
        {negative, "ok\n"},
        {negative, "array index (-2) is negative"},
        {negative, "Last functions:\n  void f(Int32)"},
        {above, "array index (40) is more then maximum (39)"},
    });
}

// The marking loop's turn writes no local: from the jump back's target to it nothing stores into
// the frame but the refused element's way (before its call), and the store follows the jumps back.
// The turn tests neither the index nor the array: the loop's test below its bound (unsigned) did.
TEST_F(VynElementStoreLoops, TheMarkingLoopWritesItsVariableAtTheExit)
{
    Run r = vyn(orvel::test::marking_loop_script);
    EXPECT_NE(r.out.find("33\n"), std::string::npos) << r.out;
    auto [lines, back, target, after] = orvel::test::marking_loop_listing(r.out);
    ASSERT_LT(after, lines.size()) << r.out;
    int branches = 0;
    for (std::size_t k = target; k < back; ++k) {
        bool refused = k + 1 < back && lines[k + 1].find("mov    edx") != std::string::npos;
        if (!refused) {
            EXPECT_EQ(lines[k].find("mov    [ebp"), std::string::npos) << lines[k] << "\n" << r.out;
        }
        if (lines[k].find(" jb ") != std::string::npos || lines[k].find(" jae ") != std::string::npos) ++branches;
    }
    EXPECT_EQ(branches, 0) << r.out;
    EXPECT_NE(lines[after].find("mov    [ebp"), std::string::npos) << r.out;
}

}  // namespace
