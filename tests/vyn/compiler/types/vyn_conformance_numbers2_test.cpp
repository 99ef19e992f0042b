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

// Two signed narrow values of one kind (variables zero-extended in their cells, cast literals
// sign-extended) compare, divide and take remainders by their signed values; the result of a
// division keeps the narrow kind, so it stores back.
TEST_F(VynConformanceNumbers2, SignedNarrowPairsCompareAndDivideAsSigned)
{
    expect_output({
        {"Int8 a = -1; Int8 b = 1; printf(\"%d %d %d %d %d %d\\n\", a < b, a > b, a <= b, a >= b, a == b, a != b);",
         "-1 0 -1 0 0 -1\n"},
        {"Int8 a = -7; Int8 b = 2; Int8 q = a / b; Int8 r = a % b; printf(\"%d %d %d %d\\n\", a / b, a % b, q, r);", "-3 -1 -3 -1\n"},
        {"void f() { Int16 a = -1; Int16 b = 1; Int16 q = a / b; if (a < b) { printf(\"lt %d|\", q); } Int32 n = 0; "
         "while (a < b) { a++; n++; } printf(\"%d\\n\", n); } f();",
         "lt -1|2\n"},
        {"Char c = 0xE9; Char a = -1; printf(\"%d %d %d\\n\", c == (Char)0xE9, c != (Char)0xE9, a < (Char)1);", "-1 0 -1\n"},
    });
}

// A range with signed narrow bounds tests values by their signed meaning; an unsigned narrow range
// stays unsigned.
TEST_F(VynConformanceNumbers2, SignedNarrowRangesHoldNegativeValues)
{
    expect_output({
        {"Int16 a = -1; Int16 lo = -5; Int16 hi = 5; printf(\"%d %d\\n\", a in lo..hi, 7 in lo..hi);", "-1 0\n"},
        {"Int8 lo = -5; Int8 hi = 5; Int32 m = -3; Double d = -2.5; printf(\"%d %d %d\\n\", m in lo..hi, d in lo..hi, 6 in lo..hi);",
         "-1 -1 0\n"},
        {"void f() { Char a = -1; Char lo = -5; Char hi = 5; UInt8 u = 200; UInt8 ul = 100; UInt8 uh = 250; "
         "printf(\"%d %d %d\\n\", a in lo..hi, a in 0..5, u in ul..uh); } f();",
         "-1 0 -1\n"},
    });
}

// Narrow values convert by their own signedness: the signed ones (Char and Bool8 too) become
// reals by their signed value, the unsigned ones become text by their unsigned value.
TEST_F(VynConformanceNumbers2, NarrowValuesConvertByTheirOwnSignedness)
{
    expect_output({
        {"Int8 a = -1; Int16 h = -3; Double d = a; Float f = h; printf(\"%f %r %f %f\\n\", d, f, (Double)h, h * 1.5);",
         "-1.000000 -3.000000 -3.000000 -4.500000\n"},
        {"void f() { Char c = -1; Bool8 b = true; Double d = c; Float g = b; UInt8 u = 255; Double e = u; UInt16 w = 65535; "
         "Float h = w; printf(\"%f %r %f %r\\n\", d, g, e, h); } f();",
         "-1.000000 -1.000000 255.000000 65535.000000\n"},
        {"UInt16 w = 60000; UInt8 b = 200; UChar c = 250; Int8 i = -3; Int16 h = -300; String s = w; String t = b; String u = c; "
         "String v = i; String x = h; printf(\"%s %s %s %s %s\\n\", s, t, u, v, x);",
         "60000 200 250 -3 -300\n"},
        {"void f() { UInt8 b = 200; String s = \"b=\" + (String)b; String t; t = b; printf(\"%s %s\\n\", s, t); } f();", "b=200 200\n"},
    });
}

// A type in parentheses followed by a parenthesised value casts it (it printed an address); like
// every cast it takes the whole expression that follows.
TEST_F(VynConformanceNumbers2, ParenthesisedTypeBeforeParenthesesIsACast)
{
    expect_output({
        {"UInt32 u = 3000000000; Int32 i = 5; Double d = 2.5; printf(\"%d %d %d\\n\", (Int32)(u / i), (Int32)(7), (Int32)(d));",
         "600000000 7 2\n"},
        {"void f() { Double d = 2.5; Int32 x = (Int32)(d * 2); Int32 i = 7; printf(\"%d %f %d|\", x, (Double)(i), (Int8)(i + 250)); } f(); "
         "Int32 i = 7; printf(\"%f\\n\", (Double)(i) / 2);",
         "5 7.000000 1|3.000000\n"},
        {"class A { Int32 v; }; A a = new A(); a.v = 3; Ptr p = (Ptr)(a); A b = (A)(p); printf(\"%d\\n\", b.v);", "3\n"},
    });
}

// A type in parentheses before an operator that only stands before an operand (sqrt, abs, ~, !)
// casts what follows: the type alone was left as a word of its own (an undefined word, or a
// wrong value printed). Before an operator that also joins two operands it is no cast.
TEST_F(VynConformanceNumbers2, ParenthesisedTypeBeforeAPrefixOperatorIsACast)
{
    expect_output({
        {"Double b = 2.25; Double r = (Double)sqrt(b); printf(\"%g %g\\n\", r, (Double)sqrt(b));", "1.5 1.5\n"},
        {"Int32 i = -3; Int32 a = (Int32)abs(i); Int32 n = (Int32)~i; printf(\"%d %d %d\\n\", a, n, (Int32)!i);", "3 2 0\n"},
        {"void f() { Double b = 16.0; Int32 r = (Int32)sqrt(b) + 1; printf(\"%d\\n\", r); } f();", "5\n"},
    });
    expect_report({{"Int32 b = 4; Double r = (Double)-b;", "incorrect binary operation"}});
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
