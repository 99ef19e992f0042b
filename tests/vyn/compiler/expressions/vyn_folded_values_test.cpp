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

// Two integer literals fold in the kind the run-time word computes in: unsigned ones compare,
// divide and shift unsigned, and the result takes the common kind of both (a character and a
// number give an Int32, the complement of a character an Int32), as the same operation on
// variables does.
TEST_F(VynFoldedValues, UnsignedAndMixedLiteralsFoldAsVariablesCompute)
{
    const std::string kinds = "void k(Int32 v) { printf(\"I\"); } void k(UInt32 v) { printf(\"U\"); } void k(Char v) { printf(\"C\"); } "
                              "void k(Bool v) { printf(\"B\"); }\n";
    const char* const pairs[][2] = {
        {"0xB2D05E00 / 2", "a / two"}, {"0xFFFFFFFF % 7", "f % 7"},  {"0xFFFFFFFF >> 4", "f >> 4"}, {"0xFFFFFFFF > 2", "f > two"},
        {"0xFFFFFFFF < 1", "f < 1"},   {"-1 < 0x1", "m < 1u"},     {"'a' + 1", "c + 1"},          {"1 + 0xFFFFFFFF", "1 + f"},
        {"-8 >> 1", "m8 >> 1"},        {"7 / -2", "seven / -2"},     {"~'a'", "~c"},                {"-'a'", "-c"},
    };
    std::string folded = kinds, variables = kinds + "UInt32 a = 0xB2D05E00; UInt32 f = 0xFFFFFFFF; Int32 two = 2; Int32 m = -1; "
                                                    "Char c = 'a'; Int32 m8 = -8; Int32 seven = 7;\n";
    for (const auto& pair : pairs) {
        folded += std::string("printf(\"%u \", ") + pair[0] + "); k(" + pair[0] + "); printf(\"\\n\");\n";
        variables += std::string("printf(\"%u \", ") + pair[1] + "); k(" + pair[1] + "); printf(\"\\n\");\n";
    }
    const char* out = "1500000000 U\n3 U\n268435455 U\n4294967295 B\n0 B\n0 B\n98 I\n0 U\n4294967292 I\n4294967293 I\n4294967198 I\n4294967199 C\n";
    expect_output({{folded, out}, {variables, out}});
}

}  // namespace

namespace {

// A folded sum of two narrow values holds bits above its width as the run-time cell does; every
// later use (a conversion, a wider operation, a comparison, a real operand) reads the value of
// its own width, as the same operations on variables do. The complement of a narrow value is an
// Int32; a character literal above 127 widens as a Char value does.
TEST_F(VynFoldedValues, FoldedNarrowResultsReadAtTheirOwnWidth)
{
    const std::string kinds = "void k(Int32 v) { printf(\"I\"); } void k(UInt8 v) { printf(\"u8\"); } void k(Char v) { printf(\"C\"); } "
                              "void k(Bool v) { printf(\"B\"); }\n";
    const char* const pairs[][2] = {
        {"'a' + 'a'", "a + a"},
        {"('a' + 'a') / 2", "(a + a) / 2"},
        {"('a' + 'a') > 0", "(a + a) > 0"},
        {"('a' + 'a') == 194", "(a + a) == 194"},
        {"'a' << 2", "a << 2"},
        {"Char(200) >> 1", "d >> 1"},
        {"(UInt8(200) + UInt8(200)) / 3", "(c + c) / 3"},
        {"(UInt8(200) + UInt8(200)) + UInt8(200)", "(c + c) + c"},
        {"Int32((UInt8(200) + UInt8(200)) * 2F)", "Int32((c + c) * 2F)"},
        {"Int32(('a' + 'a') * 1.5)", "Int32((a + a) * 1.5)"},
        {"~('a' + 'a')", "~(a + a)"},
        {"~(UInt8(200) + UInt8(200))", "~(c + c)"},
        {"'\xE9'", "e"},
    };
    std::string folded = kinds, variables = kinds + "Char a = 'a'; Char d = Char(200); UInt8 c = 200; Char e = '\xE9';\n";
    int n = 0;
    for (const auto& pair : pairs) {
        const std::string v = "v" + std::to_string(n++);
        folded += "Int32 " + v + " = " + pair[0] + "; printf(\"%d %d \", " + v + ", " + pair[0] + "); k(" + pair[0] + "); printf(\"\\n\");\n";
        variables += "Int32 " + v + " = " + pair[1] + "; printf(\"%d %d \", " + v + ", " + pair[1] + "); k(" + pair[1] + "); printf(\"\\n\");\n";
    }
    const char* out = "-62 -62 C\n-31 -31 I\n0 0 B\n0 0 B\n388 388 I\n-28 -28 I\n48 48 I\n88 600 u8\n288 288 I\n-93 -93 I\n61 61 I\n-401 -401 I\n-23 -23 C\n";
    expect_output({{folded, out}, {variables, out}});
}

}  // namespace
