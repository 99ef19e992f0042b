// The locals at the start of a body through the vyn host: their initial values are read ahead as
// text and compiled from it, so what the source lines hold must come through as written; nested
// functions among them.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynFirstLocals = orvel::test::VynTextRun;

// A directive line inside an initial value ends at its own line end, as it does anywhere else.
TEST_F(VynFirstLocals, DirectiveLinesInsideInitialValuesEndAtTheirLine)
{
    expect_output({
        {"void f() { Int32 k = 2 *\n#if 1\n10\n#endif\n; printf(\"%d\\n\", k); } f();", "20\n"},
        {"void f() { Int32 k = 2 *\n#if 0\n10\n#else\n7\n#endif\n; printf(\"%d\\n\", k); } f();", "14\n"},
        {"void f() { Int32 k = 2 *\n#ifdef VYN\n10\n#endif\n, j = 3; printf(\"%d %d\\n\", k, j); } f();", "20 3\n"},
        {"void f() { Int32 k = 1,\nj = 2 *\n#ifndef VYN\n10\n#elif 1\n4\n#endif\n; printf(\"%d %d\\n\", k, j); } f();", "1 8\n"},
        // Line ends and a line comment inside a value are only separators.
        {"void f() { Int32 k = 2 * // two\n3,\nj = (k +\n1); printf(\"%d %d\\n\", k, j); } f();", "6 7\n"},
    });
    expect_report({{"void f() { Int32 k = 2 *\n#if 1 +\n#endif\n1; }", "illegal operand"}});
}

// Locals with initial values do not end the body's first declarations: a nested function (also one
// written with `fnc` alone) may still follow them and block declarations after them, and is
// compiled in place; after the first other statement a nested function is refused.
TEST_F(VynFirstLocals, NestedFunctionsMayFollowInitialisedLocals)
{
    expect_output({
        {"void f() { int a = 1; void g() { printf(\"g\\n\"); } g(); printf(\"%d\\n\", a); } f();", "g\n1\n"},
        {"int f(int n) { int a = n * 2; int b = a + 1; int sq(int v) { return v * v; } int c = sq(b); return c; } "
         "printf(\"%d %d\\n\", f(1), f(2));",
         "9 25\n"},
        {"void f() { fnc say() { printf(\"s\\n\"); } say(); } f();", "s\n"},
        {"void f() { int a = 3; int fnc tw(int k) { return k * 2; } fnc say() { printf(\"s\\n\"); } say(); "
         "printf(\"%d\\n\", tw(a)); } f();",
         "s\n6\n"},
    });
    expect_report({
        {"void f() { int a = 1; printf(\"x\"); fnc bad() { } }", "nested functions not allowed"},
        {"void f() { int a = 1; void g() { } g(); } f(); g();", "undefined word \"g\""},
    });
}

}  // namespace
