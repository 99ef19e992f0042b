// printf of 64-bit and real values from scripts: the size letter of each conversion decides how many
// cells it takes from the argument list, so the arguments after it stay in place.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynPrintfValues = orvel::test::VynTextRun;

// "L" and "I64" take both cells of an Int64 or UInt64 for every integer conversion, whatever the
// value's storage (global, parameter, element, field, expression), and the Int32 after it is intact.
TEST_F(VynPrintfValues, SixtyFourBitLettersTakeBothCells)
{
    expect_output({
        {"Int64 a = -5000000001; UInt64 b = 18446744069414584321; "
         "printf(\"%Ld|%I64d|%Li|%I64i|%Lu|%I64u|%d\\n\", a, a, a, a, b, b, 7);",
         "-5000000001|-5000000001|-5000000001|-5000000001|18446744069414584321|18446744069414584321|7\n"},
        {"Int64 a = 5000000001; UInt64 b = 18446744069414584321; "
         "printf(\"%Lx|%I64x|%LX|%I64X|%Lo|%I64o|%Lb|%Lz|%LZ|%d\\n\", b, b, b, b, a, a, a, a, a, 7);",
         "ffffffff00000001|ffffffff00000001|FFFFFFFF00000001|FFFFFFFF00000001|45201371001|45201371001|"
         "100101010000001011111001000000001|2aovcox|2AOVCOX|7\n"},
        {"void f(Int64 a, UInt64 b) { printf(\"%Ld %I64u %I64x %d\\n\", a, b, b, 7); } f(-5000000001, 18446744069414584321);",
         "-5000000001 18446744069414584321 ffffffff00000001 7\n"},
        {"Int64[] v = {4294967296}; class C { UInt64 m; } C c = new C; c.m = 4294967297; "
         "printf(\"%Ld %Lu %I64x %d\\n\", v[0], c.m, v[0] + 1, 7);",
         "4294967296 4294967297 100000001 7\n"},
        {"Int64 a = -5000000001; printf(\"[%14Ld][%-14I64d][%*Ld][%d]\\n\", a, a, 13, a, 7);",
         "[   -5000000001][-5000000001   ][  -5000000001][7]\n"},
        {"Int64 a = -5000000001; String s = str_printf(\"%Ld|%I64d|%d\", a, a, 7); printf(\"%s\\n\", s);",
         "-5000000001|-5000000001|7\n"},
    });
}

// "l" (also doubled) is a 32-bit size: it takes one cell, so Int32 values print with it and the
// next argument is not swallowed.
TEST_F(VynPrintfValues, LongLetterTakesOneCell)
{
    expect_output({
        {"Int32 i = -7; printf(\"%ld %lld %lu %llx %lli %d\\n\", i, i, 5, 255, -1, 8);", "-7 -7 5 ff -1 8\n"},
        {"void f() { Int32 i = 3000000; printf(\"%lld|%ld|%d\\n\", i, i + 1, 9); } f();", "3000000|3000001|9\n"},
    });
}

// A Float travels as one 4-byte cell and a Double as two: the single-precision letters ("r", "R"
// and the "l" forms of e, f, g) read a Float, the others a Double; mixed with Int64 values, every
// argument lands on its own conversion.
TEST_F(VynPrintfValues, RealArgumentsMatchTheirPrecisionLetters)
{
    expect_output({
        {"Float f = -0.75; printf(\"%r|%R|%lf|%lg|%le|%lE|%lG|%.2r|%10.1lf|%d\\n\", f, f, f, f, f, f, f, f, f, 7);",
         "-0.750000|-0.750000|-0.750000|-0.75|-7.500000e-001|-7.500000E-001|-0.75|-0.75|      -0.8|7\n"},
        {"Double d = 2.5; printf(\"%f|%g|%e|%Lf|%I64f|%Lg|%LE|%G|%d\\n\", d, d, d, d, d, d, d, d, 7);",
         "2.500000|2.5|2.500000e+000|2.500000|2.500000|2.5|2.500000E+000|2.5|7\n"},
        {"Float f = 0.5; Double d = -1.25; Int64 n = 4294967296; "
         "printf(\"%lg %g %Ld %le %Le %r %d\\n\", f, d, n, f, d, f, 7);",
         "0.5 -1.25 4294967296 5.000000e-001 -1.250000e+000 0.500000 7\n"},
        {"Float g() { return 2.5; } void h() { Float f = 1.5; Double d = 4; "
         "printf(\"%r %lg %g %r %g %d\\n\", f * 2, g(), d / 8, (Float)7, (Double)f, 7); } h();",
         "3.000000 2.5 0.5 7.000000 1.5 7\n"},
    });
}

// The size letter alone decides what a conversion reads: "%lld" reads one cell, the low half of an
// Int64, and leaves the high half to the next conversion; "%g" reads a Double, so a Float's cell
// is its low half and the cell after it the high half.
TEST_F(VynPrintfValues, ArgumentsKeepTheirCells)
{
    expect_output({
        {"Int64 x = 5000000001; printf(\"%lld %d|%d\\n\", x, 7);", "705032705 1|7\n"},
        {"Float f = 2.5; printf(\"%g|%d\\n\", f, 0x40040000, 7); printf(\"%.1r\\n\", f);", "2.5|7\n2.5\n"},
    });
}

// A call of several results passes the cells of all of them, whatever the width of the first: the
// count the printing word drops is theirs, and the caller's values stay.
TEST_F(VynPrintfValues, CallsOfSeveralResultsPassTheirCells)
{
    expect_output({
        {"Int64, Int32 fnc two() { return 5000000000, 3; } printf(\"%Ld %d|%d\\n\", two(), 7);", "5000000000 3|7\n"},
        {"Double, Int64 fnc dx() { return 2.5, -5000000000; } void f() { Int32 k = 9; printf(\"%f %Ld|%d|\", dx(), 7); "
         "String s = str_printf(\"%g %Ld|%d\", dx(), 8); printf(\"%s %d\\n\", s, k); } f();",
         "2.500000 -5000000000|7|2.5 -5000000000|8 9\n"},
        {"Float, Double fnc fd() { return 1.5F, 2.5; } printf(\"%r %f|%d\\n\", fd(), 7);", "1.500000 2.500000|7\n"},
    });
}

// A spread argument leaves the number of rest cells unknown at compile time: a call of a function
// with rest arguments ('...', Rest32, Rest64) that has one is refused; fixed parameters take it.
TEST_F(VynPrintfValues, SpreadArgumentsOfRestFunctionsAreRefused)
{
    const std::string a = "Int32[] a = {1, 2, 3}; ";
    expect_report({
        {a + "printf(\"%d %d %d\\n\", ^^a);", "can't process 'Rest' args for function \"printf\" (unknown number of arguments)"},
        {a + "String s = str_printf(\"%d\", ^^a);", "can't process 'Rest' args for function \"str_printf\" (unknown number of arguments)"},
        {a + "void v(...) { } v(^^a);", "can't process 'Rest' args for function \"v\" (unknown number of arguments)"},
        {a + "Int32 r(Int32 x, Rest32 more) { return x; } r(9, ^^a);",
         "can't process 'Rest' args for function \"r\" (unknown number of arguments)"},
        {a + "Int32 q(Rest64 more) { return 0; } q(^^a);", "can't process 'Rest' args for function \"q\" (unknown number of arguments)"},
    });
    expect_output({
        {a + "Int32 s(Int32 x, Int32 y, Int32 z) { return x * 100 + y * 10 + z; } printf(\"%d\\n\", s(^^a));", "123\n"},
    });
}

// An object held inline is passed as its cells, all that its size counts (the count of cells that
// the printing word drops names them all): the caller's stack keeps its values.
TEST_F(VynPrintfValues, InlineObjectsPassTheirCells)
{
    const std::string p = "class P { Int32 x; Int32 y; Int32 z; }; ";
    expect_output({
        {p + "void f() { Int32 k = 3; inline P a; a.x = 4; a.z = 6; printf(\"%d %d %d|%d\\n\", a, 7); printf(\"%d\\n\", k); } f();",
         "4 0 6|7\n3\n"},
        {p + "Int32 k = 3; inline P g; g.y = 5; String s = str_printf(\"%d %d %d|%d\", g, 7); printf(\"%s %d\\n\", s, k);",
         "0 5 0|7 3\n"},
        {"void f() { Int32 k = 3; inline Int32[3] h; h[0] = 1; h[2] = 2; printf(\"%d %d %d|%d %d\\n\", h, 7, k); } f();",
         "1 0 2|7 3\n"},
        // Sizes of no whole number of cells: the tail bytes alone make the last cell.
        {"class S { Int32 a; Int8 b; Int16 h; }; void f() { inline S s; s.a = 1; s.b = 2; s.h = 3; "
         "printf(\"%d %x %d %x|%d\\n\", s, s, 7); } f();",
         "1 302 1 302|7\n"},
        {"class S { Int16 h; }; class T { Int8 b; }; void f() { inline S s; inline T t; s.h = -2; t.b = 9; "
         "printf(\"%x %d|%d\\n\", s, t, 7); } f();",
         "fffe 9|7\n"},
    });
}

}  // namespace
