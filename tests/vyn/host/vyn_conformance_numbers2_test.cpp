// Conformance of scripts run through the vyn host: numbers. Operations between signed and unsigned
// full-width integers, narrow signed values passed to '...', and the narrow truth kind.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceNumbers2 = orvel::test::VynTextRun;

// A UInt32 (or UInt64) met with a signed value keeps its unsigned meaning: comparisons, division
// and remainder are unsigned on either side and in bodies; a signed pair stays signed.
TEST_F(VynConformanceNumbers2, FullWidthUnsignedOperandsMakeTheOperationUnsigned)
{
    expect_output({
        {"UInt32 m = 4294967295; UInt32 u = 0x80000000; printf(\"%d %d %d %d\\n\", m > 1, u > 1, 5 < u, m < 5);", "-1 -1 -1 0\n"},
        {"UInt32 u = 4000000000; Int32 three = 3; printf(\"%u %u %u\\n\", u / three, u % 7, u - 1);",
         "1333333333 3 3999999999\n"},
        {"void f(UInt32 u, Int32 i) { printf(\"%d %d %d|\", u > i, u >= 10, i < u); } f(4000000000, 10); f(1, -1);",
         "-1 -1 -1|0 0 0|"},
        {"UInt64 u = 18446744073709551615; Int64 one = 1; printf(\"%d %d %Lu\\n\", u > one, u > 1, u / 2);",
         "-1 -1 9223372036854775807\n"},
        {"Int32 i = -1; Int32 j = 1; Int8 b = -3; UInt8 c = 3; printf(\"%d %d %d\\n\", i < j, b < c, i / 2);", "-1 -1 0\n"},
    });
}

// Char and Bool8 values are signed bytes: passed to '...' they arrive sign-extended, as Int8 does.
TEST_F(VynConformanceNumbers2, SignedByteKindsAreSignExtendedAsVariableArguments)
{
    expect_output({
        {"Char c = -2; Char d = 'A'; printf(\"%d %d %c\\n\", c, d, d);", "-2 65 A\n"},
        {"void f() { Char c = -2; Bool8 b = true; printf(\"%d %d|\", c, b); } f(); Bool8 g = true; printf(\"%d\\n\", g);",
         "-2 -1|-1\n"},
    });
}

// A Bool (a constant, a comparison or a variable) stores into a Bool8 variable.
TEST_F(VynConformanceNumbers2, TruthValuesStoreIntoNarrowTruthVariables)
{
    expect_output({
        {"Bool8 b = true; Bool8 c = false; Int32 x = 3; Bool8 d = x > 2; Bool8 e = x < 2; printf(\"%d %d %d %d\\n\", b, c, d, e);",
         "-1 0 -1 0\n"},
        {"Bool t = true; Bool8 b; b = t; if (b) printf(\"yes \"); void f() { Bool8 l = 1 > 2; printf(\"%d\\n\", l); } f();",
         "yes 0\n"},
    });
}

}  // namespace
