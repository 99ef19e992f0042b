// Elements of arrays held by locals, parameters and globals, read and written through vyn: the
// declaration forms, every element width, and the reports of integer division.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

struct Case {
    const char* text;
    const char* out;
};

class VynElements : public orvel::test::VynTextRun {
protected:
    void expect_output(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            Run r = vyn(c.text);
            EXPECT_EQ(r.out, c.out) << c.text;
            EXPECT_EQ(r.err, "") << c.text;
            EXPECT_EQ(r.status, 0) << c.text;
        }
    }
};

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

}  // namespace
