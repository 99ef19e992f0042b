// Conformance of scripts run through the vyn host, third group: operators on signed 8- and 16-bit
// values, Float arguments of printf, type names stored into Type variables, classes nested in
// classes, calls of several results as the arguments of fixed and rest parameters.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceLeftovers = orvel::test::VynTextRun;

// Signed 8- and 16-bit values (kept zero-extended in their cells) are sign-extended before the
// complement, abs and the right shift: locals, globals, fields and elements; the unsigned kinds are
// complemented from their zero-extended value.
TEST_F(VynConformanceLeftovers, SignedNarrowValuesKeepTheirSignInComplementAbsAndShift)
{
    expect_output({
        {"Int8 x = -7; printf(\"%d %d %d\\n\", x, -x, ~x);", "-7 7 6\n"},
        {"Int16 y = -7; UInt8 u = 7; UInt16 w = 7; Char c = -3; printf(\"%d %d %d %d\\n\", ~y, ~u, ~w, ~c);", "6 -8 -8 2\n"},
        {"void f() { Int8 a = -7; Int16 b = -300; UInt8 c = 7; UInt16 d = 7; printf(\"%d %d %d %d\\n\", ~a, ~b, ~c, ~d); } f();",
         "6 299 -8 -8\n"},
        {"class C { Int8 a; Int16 b; UInt8 c; }; C o = new C(); o.a = -7; o.b = -300; o.c = 7; "
         "void f(C p) { printf(\"%d %d %d|\", ~p.a, ~p.b, ~p.c); } f(o); printf(\"%d %d %d\\n\", ~o.a, ~o.b, ~o.c);",
         "6 299 -8|6 299 -8\n"},
        {"Int8[] e = new Int8[2]; e[1] = -7; Int16 g[3]; g[2] = -2; void f() { Int8 l[2]; l[0] = -100; printf(\"%d|\", ~l[0]); } f(); "
         "printf(\"%d %d\\n\", ~e[1], ~g[2]);",
         "99|6 1\n"},
        {"Int8 s = -7; Int16 h = -300; Int32 y = ~s; printf(\"%d %d %d %d %d\\n\", y, abs s, abs h, s >> 1, h >> 2);", "6 7 300 -4 -75\n"},
        {"void f() { Int8 a = -7; Int16 b = -300; printf(\"%d %d %d %d\\n\", abs a, abs b, a >> 1, b >> 2); } f();", "7 300 -4 -75\n"},
    });
}

// A Float passed to '...' is one 4-byte cell: "%r" and "%lf" read it, "%f" and "%Lf" read a Double.
TEST_F(VynConformanceLeftovers, FloatVariableArgumentsTravelAsFourBytes)
{
    expect_output({
        {"Float f = 2.5; Float g = 1.25; printf(\"%r|%lf|%f|%Lf\\n\", f, g, 0.5, 0.25);", "2.500000|1.250000|0.500000|0.250000\n"},
        {"void h() { Float q = -0.5F; Double d = 3; printf(\"%r %d %f %R\\n\", q, 7, d, 1.5F); } h();", "-0.500000 7 3.000000 1.500000\n"},
        {"Float f = 2.5; String s = str_printf(\"%.1r\", f); printf(\"%s\\n\", s);", "2.5\n"},
    });
}

// A type named alone stored into a Type variable (its initial value or an assignment, at top level
// and in bodies) is a Type value that prints and compares as the type.
TEST_F(VynConformanceLeftovers, TypeNamesStoreIntoTypeVariables)
{
    expect_output({
        {"class B {}; Type t = B; printf(\"%T\\n\", t);", "B\n"},
        {"class A {}; class B {}; Type t; t = A; Type u = B; printf(\"%T %d %d\\n\", t, t == A, u == A);", "A -1 0\n"},
        {"class B {}; void f() { Type t = B; B b = new B(); printf(\"%T %d|\", t, t == typeof b); t = Int32; printf(\"%T\\n\", t); } f();",
         "B -1|Int32\n"},
    });
}

// A class declared in a class body stands in it: its type prints as Outer::Inner, and
// Outer::Inner names it in declarations (global, body and block locals), new, sizeof and typeof
// comparisons; a static member path still reaches the member.
TEST_F(VynConformanceLeftovers, NestedClassesBelongToTheirOuterClass)
{
    expect_output({
        {"class O { class I { Int32 v; }; }; O::I i = new O::I(); i.v = 3; printf(\"%d %T %d\\n\", i.v, typeof i, sizeof O::I);", "3 O::I 4\n"},
        {"class O { class I { Int32 v; }; }; void f() { O::I i = new O::I(); printf(\"%T|\", typeof i); { O::I j = i; printf(\"%d\\n\", typeof j == O::I); } } f();",
         "O::I|-1\n"},
        {"class O { class I { class J { Int32 w; }; }; }; O::I::J j = new O::I::J(); printf(\"%T\\n\", typeof j);", "O::I::J\n"},
        {"class O { static Int32 s; class I { Int32 v; }; }; O::s = 4; void f() { O::s = 5; } f(); printf(\"%d\\n\", O::s);", "5\n"},
    });
}

// A call of a function of several results as an argument gives one value per result, in order:
// the parameter count and the choice among definitions count them; defaults fill what is left.
TEST_F(VynConformanceLeftovers, CallsOfSeveralResultsFillFixedParameters)
{
    const std::string two = "Int32, Int32 fnc two() { return 1, 2; } ";
    const std::string add3 = "Int32 add3(Int32 a, Int32 b, Int32 c = 7) { return a * 100 + b * 10 + c; } ";
    expect_output({
        {two + "Int32 add(Int32 a, Int32 b) { return a * 10 + b; } printf(\"%d\\n\", add(two()));", "12\n"},
        {two + add3 + "void f() { printf(\"%d %d %d\\n\", add3(two(), 3), add3(3, two()), add3(two())); } f();", "123 312 127\n"},
        {"Int32, Double fnc two() { return 1, 2.5; } Double add(Int32 a, Double b) { return a + b; } printf(\"%f\\n\", add(two()));", "3.500000\n"},
        {two + "Int32 g(Int32 a, Int32 b) { return 1; } Int32 g(Int32 a) { return 2; } printf(\"%d %d\\n\", g(two()), g(5));", "1 2\n"},
        // Before a rest parameter: the one argument fills both fixed parameters, the rest is empty.
        {two + "Int32 r(Int32 a, Int32 b, Rest32 more) { return a * 10 + b; } printf(\"%d %d\\n\", r(two()), r(3, 4, 5, 6));",
         "12 34\n"},
    });
    expect_report({
        {two + "Int32 add(Int32 a) { return a; } add(two());", "incorrect number of arguments in call of function \"Int32 add(Int32)\": is 2, must be 1"},
    });
}

// Before rest parameters (Rest32, Rest64, '...') the fixed parameters take the values of the
// arguments in order, a call of several results giving one each; the arguments after them form the
// rest. An argument whose values would fall on both sides, or a call of several results among the
// elements of a Rest32 or Rest64, is refused.
TEST_F(VynConformanceLeftovers, CallsOfSeveralResultsBeforeRestParameters)
{
    const std::string decls =
        "Int32, Int32 fnc two() { return 1, 2; } "
        "Int32 r(Int32 a, Int32 b, Rest32 more) { Int32 s = a * 10 + b; Int32 i = 0; "
        "while (i < more.n_els()) { s = s * 10 + more[i]; i = i + 1; } return s; } "
        "Int32 c3(Int32 a, Int32 b, Int32 c, Rest32 more) { Int32 s = a * 100 + b * 10 + c; Int32 i = 0; "
        "while (i < more.n_els()) { s = s * 10 + more[i]; i = i + 1; } return s; } "
        "Int32 q(Int32 a, Int32 b, Rest64 more) { return (a * 10 + b) * 10 + more.n_els(); } "
        "Double d(Int32 a, Int32 b, Double c) { return a + b + c; } ";
    expect_output({
        {decls + "printf(\"%d %d %d\\n\", r(two(), 5), r(3, 4, 5, 6), r(two()));", "125 3456 12\n"},
        {decls + "printf(\"%d %d %d\\n\", c3(9, two(), 4, 5), c3(two(), 3), c3(7, two()));", "91245 123 712\n"},
        {decls + "printf(\"%d %d %d\\n\", q(two(), 5, 6), q(two()), q(3, 4, 5));", "122 120 341\n"},
        {decls + "void f() { printf(\"%d %d|\", r(two(), 5, 6), c3(7, two(), 8)); printf(\"%d %d %d %d\\n\", 5, two(), 6); } f();",
         "1256 7128|5 1 2 6\n"},
        {decls + "printf(\"%d %d %d %d\\n\", two(), two());", "1 2 1 2\n"},
        // Without a rest parameter too, an argument after a call of several results converts to
        // the parameter of its own value.
        {decls + "printf(\"%f %f\\n\", d(two(), 3), d(1, 2, 3));", "6.000000 6.000000\n"},
    });
    expect_report({
        {decls + "r(1, two());", "argument 2 in call of function \"Int32 r(Int32, Int32, ...)\": its values fall on both fixed and rest parameters"},
        {decls + "void f() { c3(1, 2, two(), 4); } f();",
         "argument 3 in call of function \"Int32 c3(Int32, Int32, Int32, ...)\": its values fall on both fixed and rest parameters"},
        {decls + "printf(two());",
         "argument 1 in call of function \"extern printf(const CString, ...)\": its values fall on both fixed and rest parameters"},
        {decls + "r(1, 2, two());",
         "argument 3 in call of function \"Int32 r(Int32, Int32, ...)\": a call of several results cannot fill a rest parameter"},
        {decls + "q(1, 2, 3, two());",
         "argument 4 in call of function \"Int32 q(Int32, Int32, ...)\": a call of several results cannot fill a rest parameter"},
        {decls + "r(1);", "incorrect number of arguments in call of function \"Int32 r(Int32, Int32, ...)\": is 1, must be 3"},
    });
}

}  // namespace
