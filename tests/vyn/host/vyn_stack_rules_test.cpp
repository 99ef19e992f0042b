// Rules on the data stack of compiled code: a number compared with a local in a condition becomes
// the compare's operand, and a push followed by a slot load and a pop leaves the value in EAX.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynStackRules = orvel::test::VynTextRun;

// Numbers of every load form (0, the short ones up to 2 and down to -2, wide ones) compared with
// locals both ways, with a label between the number and the compare, and
// in the conditions of nested loops whose variables step by a number and by a local.
TEST_F(VynStackRules, NumbersComparedWithLocalsBranchAsBefore)
{
    expect_output({{
        "Int32 t(Int32 a, Int32 b)\n"
        "{\n"
        "    Int32 r = 0;\n"
        "    if (a < 0) r += 1;\n"
        "    if (a > -1) r += 2;\n"
        "    if (a <= 2) r += 4;\n"
        "    if (a >= -2) r += 8;\n"
        "    if (a == 1) r += 16;\n"
        "    if (a != 100000) r += 32;\n"
        "    if (3 < a) r += 64;\n"
        "    if (a < (b && a > 0) + 2) r += 128;\n"
        "    return r;\n"
        "}\n"
        "Int32 n = 0;\n"
        "void loops()\n"
        "{\n"
        "    for (Int32 i = -2; i < 2; i++) { for (Int32 k = 0; k < i + 2; k += 1) { n += k; } }\n"
        "    Int32 j = 10; while (j > -2) { j -= 3; n += j; }\n"
        "    Int32 s = 0; Int32 step = 2; while (s < 9) { s += step; }\n"
        "    n += s;\n"
        "}\n"
        "printf(\"%d %d %d %d %d %d\\n\", t(-5, 0), t(-1, 1), t(0, 0), t(1, 1), t(2, 0), t(200000, 1));\n"
        "loops(); printf(\"%d\\n\", n);\n"
        , "165 173 174 62 46 106\n24\n"}});
}

}  // namespace
