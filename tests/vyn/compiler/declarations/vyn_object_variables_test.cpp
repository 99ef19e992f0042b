// Variables that hold an object from their declaration on: LogVar globals and locals, globals and
// locals of the `virtual` storage form, and variables of fixed-count array types.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynObjectVariables = orvel::test::VynTextRun;

TEST_F(VynObjectVariables, DeclarationGivesAnObject)
{
    struct Case {
        const char* text;
        const char* out;   // the whole of standard output
    };
    expect_output({
        {"LogVar v; Univ u = v; printf(\"%d\\n\", u != 0);", "-1\n"},
        {"LogVar a, b; Univ x = a, y = b; printf(\"%d %d\\n\", x != 0, x != y);", "-1 -1\n"},
        {"{ LogVar k; Univ u = k; printf(\"%d\\n\", u != 0); }", "-1\n"},
        {"Int32 fnc f() { LogVar l; Univ u = l; return u != 0; } printf(\"%d\\n\", f());", "-1\n"},
        {"virtual Int32 w; printf(\"%d\\n\", w); w = 7; printf(\"%d\\n\", w);", "0\n7\n"},
        // An initial value is stored through the pointer the variable holds.
        {"virtual Int32 w = 5; printf(\"%d\\n\", w); virtual Double d = 2.5; printf(\"%g\\n\", d);", "5\n2.5\n"},
    });
}

// A `virtual` local holds a pointer to its value, made when its block begins: reads, stores and
// the initial value go through it; 8-byte values live in the element, the local takes one cell.
// A store into a LogVar writes {value, high word, type, flags} into the record the variable holds:
// the value's own type goes with it, and the high word of an 8-byte value.
TEST_F(VynObjectVariables, LogVarStoresKeepTheValueAndItsType)
{
    const std::string look = " Univ u = v; Int32Ptr q = u; Type t = %s; printf(\"%d %d %d %d\\n\", q[0], q[1], q[2] == Univ(t), q[3]);";
    auto read = [&](const char* type) {
        std::string s = look;
        s.replace(s.find("%s"), 2, type);
        return s;
    };
    expect_output({
        {"LogVar v = 5;" + read("Int32"), "5 0 -1 0\n"},
        {"LogVar v; v = 7;" + read("Int32"), "7 0 -1 0\n"},
        {"LogVar v; v = 2.5;" + read("Double"), "0 1074003968 -1 0\n"},
        {"LogVar v; v = 1; v = 9;" + read("Int32"), "9 0 -1 0\n"},
        {"LogVar v, w; v =, w = 3;" + read("Int32"), "3 0 -1 0\n"},
        {"Int32 v2() { return 6; } void f() { LogVar v = 4; v = v2();" + read("Int32") + " } f();", "6 0 -1 0\n"},
        {"void f() { LogVar v; LogVar w; v =, w = 8;" + read("Int32") + " } f();", "8 0 -1 0\n"},
    });
}

// A compound operator has no LogVar store: it would change the record's handle, not the value.
TEST_F(VynObjectVariables, LogVarRefusesCompoundOperators)
{
    expect_report({
        {"LogVar v; v += 1;", "bad assignment operator '+=, use \"=\""},
        {"LogVar v = 2; v -= 3;", "bad assignment operator '-=, use \"=\""},
        {"void f() { LogVar w; w += 1; } f();", "bad assignment operator '+=, use \"=\""},
    });
}

TEST_F(VynObjectVariables, VirtualLocalsHoldTheirValueThroughAPointer)
{
    expect_output({
        // A function's first locals, without and with an initial value, beside plain locals.
        {"Int32 fnc f() { virtual Int32 x; Int32 before = x; x = 3; return before * 10 + x; } printf(\"%d\\n\", f());", "3\n"},
        {"Int32 fnc f() { virtual Int32 a, b = 2; Int32 c = 5; a = 1; return a * 100 + b * 10 + c; } printf(\"%d\\n\", f());",
         "125\n"},
        {"Int32 fnc f() { virtual Int64 x = 5000000000L; Int32 q = 2; x += 1; Int64 y = x; return (y == 5000000001L) + q; }"
         " printf(\"%d\\n\", f());",
         "1\n"},
        {"Double fnc f() { virtual Double d = 2.5; Int32 q = 3; d = d * q; return d; } printf(\"%g\\n\", f());", "7.5\n"},
        // Declared after a statement and in nested blocks.
        {"Int32 fnc f() { Int32 y = 1; { virtual Int32 x = 7; { virtual Double d = 0.5; y = x + Int32(d * 4); } } return y; }"
         " printf(\"%d\\n\", f());",
         "9\n"},
        {"Int32 fnc f() { Int32 c = 0; virtual Int32 a = 1; c = a + 1; return c; } printf(\"%d\\n\", f());", "2\n"},
        // Each call has its own value.
        {"Int32 fnc f(Int32 n) { virtual Int32 x = n; if (n > 0) x = x + f(n - 1); return x; } printf(\"%d\\n\", f(4));", "10\n"},
        // A task's value survives its suspension.
        {"void job(Int32 n) { virtual Int32 x = n; suspend; x = x + 1; printf(\"job %d\\n\", x); }"
         " Task t = new Task(&job, 4); exec t; printf(\"mid\\n\"); exec t;",
         "mid\njob 5\n"},
        // Top-level blocks.
        {"{ virtual Int32 x = 9; printf(\"%d\\n\", x); x = 10; printf(\"%d\\n\", x); }", "9\n10\n"},
        {"{ virtual Int64 x = 5000000000L; Int32 q = 2; x += 1; printf(\"%d %d\\n\", x == 5000000001L, q); }", "-1 2\n"},
    });
}

// A count after a local's name (Int32 a[4]) and a fixed-count array type (UInt8[8] a) give the
// variable an array of its own, in globals, a function's first locals, body blocks and top-level
// blocks.
TEST_F(VynObjectVariables, FixedCountArraysHoldTheirElements)
{
    expect_output({
        {"UInt8[8] a; a[3] = 1; printf(\"%d %d\\n\", a[3], a[0]);", "1 0\n"},
        {"Int32 a[4]; a[3] = 7; printf(\"%d\\n\", a[3]);", "7\n"},
        {"Int32 fnc f() { Int32 a[4]; UInt8[8] b; a[1] = 3; b[7] = 4; return a[1] * 10 + b[7] + a[0]; } printf(\"%d\\n\", f());",
         "34\n"},
        {"Int32 fnc f() { Int32 y = 0; { Int32 a[4]; UInt8[8] b; a[3] = 1; b[2] = 2; y = a[3] + b[2]; } return y; }"
         " printf(\"%d\\n\", f());",
         "3\n"},
        {"Int32 fnc f() { Int32 a[3] = {1, 2, 3}; return a[2]; } printf(\"%d\\n\", f());", "3\n"},
        {"{ Int32 a[4]; UInt8[8] b; a[3] = 1; b[5] = 6; printf(\"%d %d\\n\", a[3], b[5]); }", "1 6\n"},
    });
}

}  // namespace
