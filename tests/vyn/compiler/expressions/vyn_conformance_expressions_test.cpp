// Conformance of expressions run through the vyn host: membership in ranges of mixed number kinds,
// the logical not of every kind of value, || and && on every kind of operand, operators on kinds
// that have no word for them, the empty list under operators, compound operators on narrow locals,
// has and own on type names, literals named in reports.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceExpressions = orvel::test::VynTextRun;

// A value tested against a range of another number kind is compared in the kind that holds both:
// a narrow signed value keeps its sign, a real or 64-bit value widens the bounds, and bounds of
// two kinds share their common kind.
TEST_F(VynConformanceExpressions, MembershipInRangesOfOtherNumberKinds)
{
    expect_output({
        {"Float f = -2.5; Double d = -2.5; printf(\"%d %d %d\\n\", f in -3.0..0.0, d in -3..0, d in -2..0);", "-1 -1 0\n"},
        {"Int32 i = 2; printf(\"%d %d %d %d\\n\", i in 1.0..3.0, i in 2.5..3.0, i in 1..3.5, 3 in 1..2.5);", "-1 0 -1 0\n"},
        {"Int64 f = 2; Int64 g = 5000000000; Int64 a = 1; Int32 i = 2; printf(\"%d %d %d\\n\", f in 1..3, g in 1..3, i in a..5000000000);",
         "-1 0 -1\n"},
        {"Int8 c = -2; Int16 h = -300; UInt8 u = 200; printf(\"%d %d %d\\n\", c in -3..0, h in -301..-299, u in 100..255);", "-1 -1 -1\n"},
        {"void f() { Double d = 2.5; Int8 c = -1; Float g = 0.5; printf(\"%d %d %d\\n\", d in 1..3, c in -2..0, g in 1..2); } f();",
         "-1 -1 0\n"},
    });
}

// ! gives one Bool cell for every kind: zero numbers (reals compared with 0.0, 64-bit values over
// both halves) and null references are true; as a condition it works in bodies and at top level.
TEST_F(VynConformanceExpressions, LogicalNotOfEveryKind)
{
    expect_output({
        {"Float f = 0; Float g = 2; Double d = 0; Double e = -0.5; printf(\"%d %d %d %d\\n\", !f, !g, !d, !e);", "-1 0 -1 0\n"},
        {"Int64 d = 0; Int64 e = 5000000000; UInt64 u = 0; printf(\"%d %d %d|%d\\n\", !d, !e, !u, 7);", "-1 0 -1|7\n"},
        {"class A {}; A o; Ptr p = NULL; Int32[] a; if (!o) printf(\"null \"); o = new A(); printf(\"%d %d %d\\n\", !o, !p, !a);",
         "null 0 -1 -1\n"},
        {"class A {}; void f() { A o; Double d = 0; Int64 n = 0; if (!o && !d && !n) printf(\"none \"); o = new A(); d = 1; "
         "printf(\"%d %d\\n\", !o, !d); } f();",
         "none 0 0\n"},
        {"Double d = 0; if (!d) printf(\"z\\n\");", "z\n"},
    });
}

// || and && give what their folding and their jumps in bodies give: true when one (both) of the
// operands is non-zero, whatever its kind: reals, 64-bit numbers, objects, and integers whose
// bits do not meet (1 && 2).
TEST_F(VynConformanceExpressions, LogicalOperatorsOnEveryKind)
{
    expect_output({
        {"Int32 one = 1; Int32 two = 2; Int32 z = 0; printf(\"%d %d %d %d %d\\n\", one && two, 1 && 2, one && z, z || two, z || z);",
         "-1 -1 0 -1 0\n"},
        {"Double d = 0.5; Float g = 0; Int64 n = 5000000000; printf(\"%d %d %d %d %d\\n\", d && 1, d && n, n && 0, g || 0, g || n);",
         "-1 -1 0 0 -1\n"},
        {"void f() { Double d = 0.5; Double z = 0; Int64 n = 5000000000; Float g = 0.25; "
         "printf(\"%d %d %d %d|\", d && 1, z || 0, z && d, n && g); if (n && d) printf(\"a\\n\"); } f();",
         "-1 0 0 -1|a\n"},
        {"class A {}; A o = new A(); A p; if (o && !p) printf(\"ok \"); printf(\"%d %d %d\\n\", o && 1, p || 0, o || p);", "ok -1 0 -1\n"},
        {"class A {}; void f() { A o = new A(); A p; if (o && !p) printf(\"ok \"); if (o || p) printf(\"ok2\\n\"); } f();", "ok ok2\n"},
    });
}

// An operator (or compound assignment) whose variant takes any value but whose word does not exist
// for the operand's kind is refused as an operation on that type, not left as an undefined word.
TEST_F(VynConformanceExpressions, OperatorsWithoutAWordForTheKindAreRefused)
{
    expect_report({
        {"String s = \"a\"; printf(\"%d\\n\", -s);", "incorrect unary operation \"-\" for type \"String\""},
        {"String s = \"a\"; printf(\"%d\\n\", ~s);", "incorrect unary operation \"~\" for type \"String\""},
        {"String s = \"a\"; printf(\"%d\\n\", abs s);", "incorrect unary operation \"abs\" for type \"String\""},
        // A file or task handle has an integer's cell: negated, it became a bogus object.
        {"using io; MemFile a = -new MemFile(); a.open();", "incorrect unary operation \"-\" for type \"MemFile\""},
        {"using io; MemFile a; Int32 b = ~a;", "incorrect unary operation \"~\" for type \"MemFile\""},
        {"void job() { } Task t = new Task(&job); Task u = -t;", "incorrect unary operation \"-\" for type \"Task\""},
        {"Float f = 2; printf(\"%d\\n\", f << 1);", "incorrect binary operation \"<<\" for types \"Float\" and \"Int32\""},
        {"void g() { Double d = 2; Double e = d >> 1; } g();", "incorrect binary operation \">>\" for types \"Double\" and \"Int32\""},
        {"String s = \"ab\"; s -= 1;", "incorrect binary operation \"-=\" for types \"String\" and \"Int32\""},
        {"Double d = 2; d <<= 1;", "incorrect binary operation \"<<=\" for types \"Double\" and \"Int32\""},
        {"void g() { Float f = 2; f %= 2; } g();", "incorrect binary operation \"%=\" for types \"Float\" and \"Int32\""},
    });
    expect_output({
        {"Int32 i = -3; Float f = -2; Int64 n = -5; UInt8 u = 3; printf(\"%d %d %d %r %Ld %Ld %Ld %d\\n\", -i, ~i, abs i, abs f, -n, ~n, n << 1, u << 2);",
         "3 2 3 2.000000 5 4 -10 12\n"},
    });
}

// The empty list under an operator is a List, as a List variable is: refused where the variable is
// (it was folded as the number 0: ~[] stored -1 in a List, whose walk then crashed), taken where
// the variable is, with the same result.
TEST_F(VynConformanceExpressions, TheEmptyListUnderOperatorsIsAList)
{
    const char* const forms[][2] = {
        {"List e = ~", ";"}, {"List e = -", ";"}, {"Int32 e = ", " + 1;"}, {"Int32 e = 2 * ", ";"}, {"Int32 e = ", " << 1;"},
        {"Bool e = ", " == 0;"}, {"Bool e = !", "; printf(\"%d\\n\", e);"}, {"Bool e = ", " == []; printf(\"%d\\n\", e);"},
        {"List e = ~", "; for (x in e) { printf(\"x\"); }"}, {"void f() { List e = ~", "; for (x in e) { printf(\"x\"); } } f();"},
    };
    for (const auto& form : forms) {
        std::string literal = std::string(form[0]) + "[]" + form[1];
        Run variable = vyn(std::string("List a = []; ") + form[0] + "a" + form[1]);
        Run r = vyn(literal);
        EXPECT_EQ(r.out, variable.out) << literal;
        EXPECT_EQ(r.status, variable.status) << literal;
    }
    expect_report({
        {"List e = ~[];", "incorrect unary operation \"~\" for type \"List\""},
        {"Int32 e = [] + 1;", "incorrect types 'List' and 'Int32'"},
        {"List e = ~[]; for (x in e) { printf(\"x\"); }", "incorrect unary operation \"~\" for type \"List\""},
    });
}

// Signed 8- and 16-bit locals and parameters divide and shift right by their signed values, as
// globals do; unsigned ones keep the logical forms.
TEST_F(VynConformanceExpressions, CompoundSignedOperatorsOnNarrowLocals)
{
    const std::string body = "Int8 c = -8; c >>= 1; Int8 d = -8; d /= 2; Int8 e = -7; e %= 4; Int16 h = -8; h >>= 1; "
                             "Int16 k = -300; k /= 3; Char ch = -8; ch /= 2; UInt8 u = 248; u >>= 1; u /= 2; "
                             "cout << c << \" \" << d << \" \" << e << \" \" << h << \" \" << k << \" \" << Int32(ch) << \" \" << u << endl;";
    const std::string out = "-4 -4 -3 -4 -100 -4 62\n";
    expect_output({
        {body, out},
        {"void f() { " + body + " } f();", out},
        {"void f() { { " + body + " } } f();", out},
        {"void f(Int8 c, Int16 h) { Int32 y = (c /= 2); h >>= 2; cout << y << \" \" << c << \" \" << h << endl; } f(-8, -9);", "-4 -4 -3\n"},
    });
}

// has and own ask a class named by its type name as they ask an object of it: has finds the
// members of the class and its bases, own those of the class itself; a type that is no class
// has none.
TEST_F(VynConformanceExpressions, HasAndOwnOnTypeNames)
{
    const std::string classes = "class P { Int32 v; } class D : P { Int32 w; } ";
    expect_output({
        {classes + "printf(\"%d %d %d %d %d %d\\n\", P has v, P has zz, P own v, D has v, D own v, D own w);", "-1 0 -1 -1 0 -1\n"},
        {classes + "void f() { printf(\"%d %d %d\\n\", D has v, D own v, Int32 has v); } f();", "-1 0 0\n"},
        {classes + "D d = new D; printf(\"%d %d %d\\n\", d has v, d own v, d own w);", "-1 0 -1\n"},
    });
}

// A text literal or NULL named by a report is named as written, not by where its text lies.
TEST_F(VynConformanceExpressions, ReportsNameLiteralsAsWritten)
{
    expect_report({
        {"Int32 x; \"abc\" = x;", "undefined variable \"abc\" or undefined type in assignment"},
        {"Int32 x; NULL = x;", "undefined variable \"NULL\" or undefined type in assignment"},
        {"Int32 x; 7 = x;", "undefined variable \"7\" or undefined type in assignment"},
        {"printf(\"%d\\n\", \"a\" < \"b\");",
         "undefined template function \"a\" or incorrect binary operation \"<\" for types \"CString\" and \"CString\""},
    });
}

}  // namespace
