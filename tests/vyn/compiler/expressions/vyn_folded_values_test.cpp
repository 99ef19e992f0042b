// Folded literals through the vyn host: the value line an initial value runs (pr_pcode) and the
// value the variable then holds.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynFoldedValues = orvel::test::VynTextRun;

// A folded comparison is written as the 32-bit pattern of its truth value; a 32-bit integer
// variable takes it as it stands, a narrower one takes its truncated value. (The store line
// names the variable, then the store word's token.)
TEST_F(VynFoldedValues, TruthValuesKeepTheirFoldedTextInThirtyTwoBitStores)
{
    expect_output({
        {"#pragma pr_pcode(on)\nInt32 v = 1 < 2;", "4294967295\nv \x01" "2\n"},
        {"#pragma pr_pcode(on)\nInt32 v = 5 || 0;", "4294967295\nv \x01" "2\n"},
        {"#pragma pr_pcode(on)\nUInt32 v = 3 >= 4;", "0\nv \x01" "2\n"},
        {"#pragma pr_pcode(on)\nInt32 v = !0;", "1\nv \x01" "2\n"},
        {"#pragma pr_pcode(on)\nInt32 v = 2 == 1 < 2;", "0\nv \x01" "2\n"},
        {"Int32 v = 1 < 2; UInt32 u = 2 > 1; Int8 b = 1 < 2; printf(\"%d %u %d\\n\", v, u, b);", "-1 4294967295 -1\n"},
    });
}

// A script's operator added to a slot leaves the built-in variants it does not take over: they
// fold literals as before; an operand the script's variant takes is not folded.
TEST_F(VynFoldedValues, BuiltInVariantsOfAScriptExtendedSlotStillFold)
{
    const char* plus = "int op + (String a, int b) { return b + 1; }\n#pragma pr_pcode(on)\n";
    expect_output({
        {std::string(plus) + "Int32 v = 2 + 3;", "5\nv \x01" "2\n"},
        {std::string(plus) + "Int32 v = 2 + 3 * 4 < 15;", "4294967295\nv \x01" "2\n"},
        {std::string(plus) + "Double v = 1.5 + 2;", "1074528256 0\nv \x01" "3\n"},
    });
}

}  // namespace
