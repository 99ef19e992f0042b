// Pointer variables declared with '*' after the type: globals, first locals, block locals, for
// heads and parameters, addresses of globals and locals, reads and stores through `*p` and `p[i]`.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynPointers = orvel::test::VynTextRun;

TEST_F(VynPointers, DeclaredPointersReadAndStoreThroughTheAddress)
{
    expect_output({
        {"Int32 x = 2; Int32* p = &x; *p = 7; printf(\"%d %d\\n\", x, *p);", "7 7\n"},
        // A function's first local, a later local and a local of an inner block, with `Int32 *p`.
        {"Int32 g = 3; void f() { Int32* p = &g; *p += 4; printf(\"%d\\n\", g); } f();", "7\n"},
        {"void fnc f() { Int32 x = 2; Int32* p = &x; *p = 5; printf(\"%d %d\\n\", x, *p); } f();", "5 5\n"},
        {"void f() { Int32 x = 2; if (x) { Int32 *q; q = &x; *q = 9; } printf(\"%d\\n\", x); } f();", "9\n"},
        {"{ Int32 x = 2; Int32* p = &x; *p = 6; printf(\"%d\\n\", x); }", "6\n"},
        // 64-bit and Double values, and an element's address indexed.
        {"Int64 g = 3L; Double d = 1.5; void f() { Int64* p = &g; *p = *p + 4L; Double* q = &d; *q = *q * 2.0;"
         "printf(\"%d %d %d\\n\", g == 7L, d == 3.0, *p == 7L); } f();",
         "-1 -1 -1\n"},
        {"Int32[] a = {1, 2, 3}; Int32* p = &a[0]; p[2] = 8; printf(\"%d %d %d\\n\", *p, p[1], a[2]);", "1 2 8\n"},
        // Parameters: a pointer variable passed on, an address passed to a raw parameter.
        {"void f(Int32* p) { *p = 11; } Int32 x = 1; Int32* q = &x; f(q); printf(\"%d\\n\", x);", "11\n"},
        {"void f(raw Int32* p) { *p += 1; } void g() { Int32 y = 1; f(&y); printf(\"%d\\n\", y); } g();", "2\n"},
        // A function's result.
        {"Int32 g = 4; Int32* f() { return &g; } *f() = 9; printf(\"%d %d\\n\", g, *f());", "9 9\n"},
        // Char* is a CString.
        {"Char* s = \"abc\"; printf(\"%s\\n\", s);", "abc\n"},
    });
}

// A declaration in a for head whose type reads on past its first word ('*', brackets).
TEST_F(VynPointers, ForHeadsDeclareThem)
{
    expect_output({
        {"Int32 x = 1; for (Int32* p = &x; *p < 3; *p += 1) {} printf(\"%d\\n\", x);", "3\n"},
        {"void f() { Int32 x = 1; for (Int32* p = &x; *p < 4; *p += 1) {} printf(\"%d\\n\", x); } f();", "4\n"},
        {"Int32[] a = {5}; for (Int32[] b = a; b[0] < 7; b[0]++) {} printf(\"%d\\n\", a[0]);", "7\n"},
    });
}

TEST_F(VynPointers, MisplacedPointerTypesAreReported)
{
    expect_report({
        {"void f() { Int32 x = 2; Int32* = &x; }", "error"},
        {"void f() { Int32 x = 2; if (Int32* p = &x) {} }", "incorrect binary operation \"*\""},
        {"void f(Int32* p) { *p = 1; } Int32 x = 1; f(&x);", "formal is not raw"},
    });
}

}  // namespace
