// Elements of arrays held by locals, parameters and globals, read and written through vyn: the
// declaration forms, every element width, and the reports of integer division.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynElements = orvel::test::VynTextRun;

TEST_F(VynElements, LocalsAndParametersOfBodiesAreIndexed)
{
    expect_output({
        {"void f() { UInt8[] flags; flags = new UInt8[8]; flags[2] = 1; printf(\"%d %d\\n\", flags[2], flags[3]); } f();",
         "1 0\n"},
        {"void f() { Int32[] a = {1, 2}; Int32 k = 1; a[k] += 5; printf(\"%d %d\\n\", a[0], a[1]); } f(); f();",
         "1 7\n1 7\n"},
        {"void f() { UInt8[8] h = new UInt8[8]; h[7] = 3; printf(\"%d\\n\", h[7]); } f();", "3\n"},
        // Array locals of inner blocks of a body and of top-level blocks.
        {"void f(Int32 n) { if (n) { Int32[] w = {4, 5}; printf(\"%d\\n\", w[1]); } } f(1);", "5\n"},
        {"{ Int32[] w = {6, 7}; printf(\"%d\\n\", w[0]); }", "6\n"},
        // Parameters: read, and written through to the caller's array.
        {"int g(Int32[] a) { a[0] = 9; return a[1]; } Int32[] b = {4, 5}; int r = g(b); printf(\"%d %d\\n\", r, b[0]);",
         "5 9\n"},
        {"void g(UInt8[] a, Int32 i) { a[i] = 200; } UInt8[] b = new UInt8[4]; g(b, 2); printf(\"%d %d %d\\n\", b[1], b[2], b[3]);",
         "0 200 0\n"},
    });
}

// A String's characters and a dynamic array's elements read and written in loops, with the
// storage moving between the reads (appends, growth) and two arrays taking turns.
TEST_F(VynElements, StringCharactersAndDynamicElementsFollowTheirStorage)
{
    expect_output({
        {"void f() { String s; Int sum = 0; for (Int i = 0; i < 300; i++) { s += \"ab\"; sum += s[i * 2 + 1] - s[i]; }"
         " printf(\"%d %d %c%c\\n\", sum, s.size(), s[0], s[599]); } f();",
         "150 600 ab\n"},
        {"void f() { Int32[] a = {0}; Int32[] b = {0}; for (Int i = 0; i < 100; i++) { a[i] = i; b[i] = a[i] * 2; }"
         " Int s = 0; for (Int i = 0; i < 100; i++) { s += a[i] + b[99 - i]; } printf(\"%d %d %d\\n\", s, b[99], a.size()); } f();",
         "14850 198 100\n"},
        {"void f() { String t = \"xyz\"; Int n = 0; for (Int i = 0; i < 3; i++) { n = n * 256 + t[i]; } printf(\"%d\\n\", n); } f();",
         "7895418\n"},
    });
}

// Top-level text runs at once with the division words compiled code uses: a zero divisor is
// reported with result -71 in every form; without the zero checks the plain words give 0.
TEST_F(VynElements, ZeroDivisorsAreReportedAtTopLevelAsInBodies)
{
    for (const char* text : {"int z = 0; int y = 7 / z; printf(\"%d\\n\", y);", "int z = 0; printf(\"%d\\n\", 7 % z);",
                             "int z = 0; int y = 5; y /= z; printf(\"%d\\n\", y);", "int f(int z) { return 7 / z; } f(0);",
                             "{ int z = 0; printf(\"%d\\n\", 7 % z); }"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("division by zero"), std::string::npos) << text << "\n" << r.out;
        EXPECT_NE(r.err.find("result -71"), std::string::npos) << text << "\n" << r.err;
        EXPECT_EQ(r.status, 1) << text;
    }
    expect_output({
        {"int z = 2; printf(\"%d %d\\n\", 7 / z, -7 % z);", "3 -1\n"},
        {"#pragma chk_zero(off)\nint z = 0; printf(\"%d\\n\", 7 / z);", "0\n"},
    });
}

// Every element width is stored and fetched at its own size: neighbours stay untouched and the
// declarator form (Type name[n]) holds an array of its own.
TEST_F(VynElements, ElementsKeepTheirWidth)
{
    expect_output({
        {"UInt8 g[4]; void f() { g[1] = 255; g[2] = 7; printf(\"%d %d %d %d\\n\", g[0], g[1], g[2], g[3]); } f();",
         "0 255 7 0\n"},
        {"Int8 g[4]; void f() { g[1] = -2; g[2] = 7; Int32 v = g[1]; printf(\"%d %d %d\\n\", v, g[2], g[3]); } f();",
         "-2 7 0\n"},
        {"Int16 g[4]; void f() { g[1] = -300; g[2] = 7; Int32 v = g[1]; printf(\"%d %d %d\\n\", v, g[2], g[3]); } f();",
         "-300 7 0\n"},
        {"Int64 g[3]; Int64 h; void f() { g[1] = 0x100000002L; g[2] = 7; h = g[1]; } f(); "
         "printf(\"%d %d %d\\n\", h == 0x100000002L, g[2] == 7, g[0] == 0);",
         "-1 -1 -1\n"},
        {"Double g[3]; void f() { g[1] = 2.5; g[2] = 7; printf(\"%f %f %f\\n\", g[0], g[1], g[2]); } f();",
         "0.000000 2.500000 7.000000\n"},
        {"Bit g[40]; void f() { g[1] = 1; g[33] = 1; printf(\"%d %d %d %d\\n\", g[0], g[1], g[33], g[34]); } f();",
         "0 -1 -1 0\n"},
        {"void f() { Bit[] b = new Bit[40]; b[1] = 1; b[33] = 1; UInt8[] c = new UInt8[3]; c[1] = 9; Int16[] w = new Int16[3]; "
         "w[1] = 300; printf(\"%d %d %d %d %d %d %d\\n\", b[0], b[1], b[33], b[34], c[1] + c[2], w[1], w[2]); } f();",
         "0 -1 -1 0 9 300 0\n"},
        // The declarator's array at top level: every flag set and counted.
        {"UInt8 flags[8191]; Int c = 0; for (Int i = 0; i < 8191; i++) { flags[i] = 1; } "
         "for (Int i = 0; i < 8191; i++) { c += flags[i]; } printf(\"%d %d\\n\", c, sizeof flags);",
         "8191 8191\n"},
        {"Int32 a[3] = {1, 2, 3}; void f() { a[2] += 4; } f(); printf(\"%d %d\\n\", a[0], a[2]);", "1 7\n"},
    });
}

// A Bit variable holds a byte of its own, global or local, given in its declaration, by an
// assignment or a multiple one: only an element of a bit array takes the bit store (array and
// index). The declarator without a comma after an array ("Bit g[40] f") declares a Bit variable.
TEST_F(VynElements, BitVariablesAreStoredAsBytes)
{
    expect_output({
        {"Bit h = 1; Bit z; printf(\"%d %d\\n\", h, z); h = 0; z = 1; printf(\"%d %d\\n\", h, z);", "1 0\n0 1\n"},
        {"void f() { Bit h; Bit q = 1; h = 1; printf(\"%d %d\\n\", h, q); h = 0; printf(\"%d\\n\", h); } f();", "1 1\n0\n"},
        {"Bit g[8]; Bit a, b; a =, b = 1; g[2] = b; printf(\"%d %d %d %d\\n\", a, b, g[2], g[3]);", "1 1 -1 0\n"},
        {"Bit g[40] f = 5; g[39] = f; printf(\"%d %d %d\\n\", f, g[39], g[38]);", "1 -1 0\n"},
    });
}

// A 64-bit element read compared or combined with the operand after it, in bodies as at the top
// level (true prints -1).
TEST_F(VynElements, WideElementsCompareWithTheOperandAfterThem)
{
    const char* out = "-1 0 -1 -1 -1 -1 -1\n-1 -1 -1 0\n-1 -1 0\n";
    const char* compares =
        "Int64[] a = {5L, -3L}; UInt64[] u = {5L}; Double[] d = {2.5};"
        "printf(\"%d %d %d %d %d %d %d\\n\", a[0] == 5L, a[0] != 5L, a[0] < 6L, a[0] > 4L, a[1] < a[0], a[1] <= -3L, a[0] + 1L == 6L);"
        "printf(\"%d %d %d %d\\n\", u[0] == 5L, u[0] < 6L, u[0] >= 5L, u[0] > 5L);"
        "printf(\"%d %d %d\\n\", d[0] == 2.5, d[0] < 3.0, d[0] > 3.0);";
    expect_output({
        {compares, out},
        {(std::string("void f() { ") + compares + " } f();").c_str(), out},
        {"Int32 fnc f() { Int64[] a = {5L}; return a[0] == 5L; } Int32 fnc g() { UInt64[] a = {7L}; return a[0] < 8L; }"
         "printf(\"%d %d\\n\", f(), g());",
         "-1 -1\n"},
    });
}

}  // namespace
