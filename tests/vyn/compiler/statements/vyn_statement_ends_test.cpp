// Statements that end without their closing mark: a function named alone, a call whose argument
// list ends at ';' or at the end of the text, global declarators that follow one another.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynStatementEnds = orvel::test::VynTextRun;

// A function named alone as a statement is called without arguments; a void one leaves nothing to
// drop, defaults fill its parameters, at top level and in a body.
TEST_F(VynStatementEnds, FunctionNamedAloneIsCalledWithoutArguments)
{
    expect_output({
        {"void h() { printf(\"h\\n\"); } h; printf(\"after\\n\");", "h\nafter\n"},
        {"void h() { printf(\"h\\n\"); } void f() { h; printf(\"in f\\n\"); } f(); f; printf(\"after\\n\");", "h\nin f\nh\nin f\nafter\n"},
        {"Int32 k() { printf(\"k\\n\"); return 1; } k; printf(\"after\\n\");", "k\nafter\n"},
        {"Int32 d(Int32 a = 5) { printf(\"d%d\\n\", a); return a; } d; void f() { d; d(7); } f(); printf(\"after\\n\");",
         "d5\nd5\nd7\nafter\n"},
        {"chk_forw; printf(\"after\\n\");", "after\n"},
    });
}

// An argument list ended by ';' needs no ')', defaults included; one the end of the text cuts off
// is incomplete.
TEST_F(VynStatementEnds, ArgumentListEndedBySemicolonOrEndOfText)
{
    expect_output({
        {"Int32 d(Int32 a, Int32 b = 5) { printf(\"d%d %d\\n\", a, b); return a; } d(4; void f() { d(2; } f(); printf(\"after\\n\");",
         "d4 5\nd2 5\nafter\n"},
    });
    // A list the text ends inside is incomplete: an error, and the call does not run.
    Run r = vyn("Int32 g(Int32 a) { printf(\"g%d\\n\", a); return a; } g(1");
    EXPECT_EQ(r.out, "error C0133: expected ')'\n");
    EXPECT_EQ(r.status, 1);
}

// Global declarators go on while a word follows, with or without ','; a function's name taken so
// is a redefinition.
TEST_F(VynStatementEnds, GlobalDeclaratorsFollowWithoutSemicolon)
{
    expect_output({
        {"Int32 x = 3 y = 4, z; printf(\"%d %d %d\\n\", x, y, z);", "3 4 0\n"},
    });
    expect_report({
        {"Int32 x = 3 printf(\"%d\\n\", x);", "redefinition of function identifier 'printf' as global variable"},
        {"void g() {} Int32 x = 3 g();", "redefinition of function identifier 'g' as global variable"},
    });
}

// In a list of local declarations `var` and `loc` end a declaration as ';' does: the next one
// follows, in a body's blocks, after its first statement, and in top-level blocks.
TEST_F(VynStatementEnds, LocalDeclarationsEndAtVarOrLoc)
{
    expect_output({
        {"void f() { printf(\"s\\n\"); var a = 1 var b = 2; printf(\"%d\\n\", a + b); } f();", "s\n3\n"},
        {"void f() { printf(\"s\\n\"); var a = 1 loc b = 2 var c; c = 4; printf(\"%d\\n\", a + b + c); } f();",
         "s\n7\n"},
        {"void f() { for (Int i = 0; i < 2; i++) { var a = i + 1 var b = a * 10; printf(\"%d \", b); } printf(\"\\n\"); } f();",
         "10 20 \n"},
        {"void f() { Int n = 1; { loc a var b = 5; a = n; printf(\"%d\\n\", a + b); } } f();", "6\n"},
        {"{ var a = 1 var b = 2; printf(\"%d\\n\", a + b); }", "3\n"},
        // A typed declaration ends there too, also among a body's first locals, with or without
        // an initial value; a `var` inside brackets or quotes of the value ends nothing.
        {"void f() { Int32 a var b = 2; a = 1; printf(\"%d\\n\", a + b); } f();", "3\n"},
        {"void f() { Int32 a loc b; a = 1; b = 5; printf(\"%d\\n\", a + b); } f();", "6\n"},
        {"void f() { Int32 a = 1 var b = 2; printf(\"%d\\n\", a + b); } f();", "3\n"},
        {"void f() { Int32 a = 4 loc b = a * 2; printf(\"%d\\n\", a + b); } f();", "12\n"},
        {"void f() { printf(\"s\\n\"); Int32 a = 1 var b = 2; printf(\"%d\\n\", a + b); } f();", "s\n3\n"},
        {"void f() { String s = \"var\" var n = 1; Int32 k = (1) loc m = 2; printf(\"%s %d %d\\n\", s, n, k + m); } f();",
         "var 1 3\n"},
        {"{ Int32 a = 1 var b = 2; printf(\"%d\\n\", a + b); }", "3\n"},
    });
}

// A type named alone is a declaration without declarators: nothing is declared or run, in a body
// as at top level.
TEST_F(VynStatementEnds, TypeNamedAloneDeclaresNothing)
{
    expect_output({
        {"void f() { Int32; printf(\"ok\\n\"); } f();", "ok\n"},
        {"void f() { printf(\"a\\n\"); int; String; printf(\"ok\\n\"); } f();", "a\nok\n"},
        {"Int32; printf(\"ok\\n\");", "ok\n"},
    });
}

// A ',' goes on with the next declarator only while a name follows: "Int32 a, ;" declares a.
TEST_F(VynStatementEnds, CommaWithoutNameEndsTheDeclarators)
{
    expect_output({
        {"void f() { Int32 a, ; a = 3; printf(\"%d\\n\", a); } f();", "3\n"},
        {"void f() { Int32 a = 3, ; printf(\"%d\\n\", a); } f();", "3\n"},
        {"void f() { var a = 3, ; printf(\"%d\\n\", a); } f();", "3\n"},
        {"void f() { printf(\"s\\n\"); Int32 a = 3, ; printf(\"%d\\n\", a); } f();", "s\n3\n"},
        {"void f() { Int32 *p, *q; Int32 a = 3, b; p = &a; q = p; printf(\"%d\\n\", *q); } f();", "3\n"},
        {"{ Int32 a = 3, ; printf(\"%d\\n\", a); }", "3\n"},
    });
    expect_report({
        {"void f() { Int32 a, 5; } f();", "expected \",\" or \";\" after local variable \"a\" in f"},
        {"void f() { printf(\"s\\n\"); Int32 a, 5; } f();", "expected ';'"},
    });
}

}  // namespace
