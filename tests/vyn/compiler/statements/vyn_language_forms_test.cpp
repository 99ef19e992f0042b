// Language forms run through the vyn host: mixed text and number operands, declarator lists of a
// body's first locals and of pointers, catch handlers, calls through untyped objects, methods of
// classes of one name, deep statement nesting.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynLanguageForms = orvel::test::VynTextRun;

const std::string kQuiet = "#pragma warn(0)\n";

// A text and a number: the common kind of the two decides. A text on the left gives a text (the
// number converted and appended), a number on the left a number (the text converted); never the
// pointer words. A text has no subtraction.
TEST_F(VynLanguageForms, TextAndNumberOperandsTakeTheirCommonKind)
{
    expect_output({
        {kQuiet + "printf(\"%s %d\\n\", \"4\" + 3, 3 + \"4\");", "43 7\n"},
        {kQuiet + "String s = \"4\"; String r = s + 3; printf(\"%s %d %s\\n\", r, 3 + s, s + 2.5);", "43 7 42.500000\n"},
        {kQuiet + "void f(String s, int n) { String r = s + n; printf(\"%s %d %d\\n\", r, n + s, n - \"1\"); } f(\"4\", 3);",
         "43 7 2\n"},
        {"String s = \"4\"; s += 3; printf(\"%s\\n\", s);", "43\n"},
    });
    expect_report({
        {kQuiet + "printf(\"%d\\n\", \"4\" - 3);", "incorrect binary operation \"-\" for types \"CString\" and \"Int32\""},
        {kQuiet + "void f(String s) { printf(\"%d\\n\", s - 1); } f(\"4\");",
         "incorrect binary operation \"-\" for types \"String\" and \"Int32\""},
        {"printf(\"%d\\n\", 3 * \"4\");", "incorrect binary operation \"*\" for types \"Int32\" and \"CString\""},
    });
}

// The body's first declarations go on after an initial value of any length: more declarators,
// initial values after declarators without one, calls with default arguments and `new` in the
// value, commas inside brackets, quotes and comments.
TEST_F(VynLanguageForms, FirstLocalsGoOnAfterAnyInitialValue)
{
    expect_output({
        {"Int f() { Int a = 1 + 2, b = 3; return a + b; } printf(\"%d\\n\", f());", "6\n"},
        {"int g(int x, int y) { return x * y; } int f() { int a = g(2, 3), b = 4; return a + b; } printf(\"%d\\n\", f());", "10\n"},
        {"int f() { int x, a = 3, b = 4; x = 1; return a + b + x; } printf(\"%d\\n\", f());", "8\n"},
        {"int f() { int x; int a = -1, b = (1, 2); x = 5; return a + b + x; } printf(\"%d\\n\", f());", "6\n"},
        {"int f() { var a = 1 + 2, b = 3; return a * b; } printf(\"%d\\n\", f());", "9\n"},
        {"int g(int x, int y = 10) { return x * y; } int f() { int a = g(1), b = g(2, 2); return a + b; } printf(\"%d\\n\", f());",
         "14\n"},
        {"class C { int v; ctor(int x) { v = x; } }; int f() { C c = new C(5), d = new C(6); return c.v + d.v; } printf(\"%d\\n\", f());",
         "11\n"},
        {"void f() { String s = \"x,;\\\"\" + \"y\", t = \"z\"; printf(\"%s%s\\n\", s, t); } f();", "x,;\"yz\n"},
        {"int f() { int a = 1 /* , */ + 2, // ,\n b = 3; return a + b; } printf(\"%d\\n\", f());", "6\n"},
        {"int f() { int a = 1 + 2; int b = a * 2; return b; } printf(\"%d\\n\", f());", "6\n"},
    });
}

// After a type a word operator names a new local, in a body's first locals and in a block; the
// operator stays what it was outside the local's scope.
TEST_F(VynLanguageForms, WordOperatorsNameTypedLocals)
{
    expect_output({
        {"void f() { Int32 abs = 5; printf(\"%d\\n\", abs); } f();", "5\n"},
        {"void f() { Int32 diff = 5, b = 2; printf(\"%d %d\\n\", diff, b); } f();", "5 2\n"},
        {"void f() { Int32 sin = 2; printf(\"%d\\n\", sin); } f(); printf(\"%g\\n\", sin(0.0));", "2\n0\n"},
        {"void f() { int a = 1; { Double sqrt = 2.5; printf(\"%g\\n\", sqrt); } printf(\"%g\\n\", sqrt(4.0)); } f();",
         "2.5\n2\n"},
    });
}

// Each declarator of a list may have its own '*' (a declarator without one keeps the head's type),
// in globals, a body's first locals, block locals and top-level blocks; `short` before Int32 makes
// the pointer types Int16's (a read through it takes 16 bits), and `unsigned short int` an UInt16.
TEST_F(VynLanguageForms, DeclaratorsTakeTheirOwnPointerMarks)
{
    const std::string w = "Int32 w = 0x12345; ";
    expect_output({
        {w + "Int32 *p, *q; p = &w; q = p; printf(\"%d %d\\n\", *p, *q);", "74565 74565\n"},
        {w + "Int32 p, *q, *r; q = &w; r = q; p = 3; printf(\"%d %d %d\\n\", p, *q, *r);", "3 74565 74565\n"},
        {w + "Int32 *p, q; p = &w; q = p; printf(\"%d\\n\", *q);", "74565\n"},
        {"void f() { Int32 w = 0x12345; Int32 *p, *q; p = &w; q = p; printf(\"%d %d\\n\", *p, *q); } f();", "74565 74565\n"},
        {"void f() { Int32 w = 7; Int32 *p = &w, *q = &w; printf(\"%d %d\\n\", *p, *q); } f();", "7 7\n"},
        {"void f() { int a = 1; { Int32 w = 5; Int32 *p, *q; p = &w; q = p; printf(\"%d %d\\n\", *p, *q + a); } } f();", "5 6\n"},
        {"{ Int32 w = 0x12345; Int32 *p, *q; p = &w; q = p; printf(\"%d %d\\n\", *p, *q); }", "74565 74565\n"},
        {w + "short int *p = &w; short Int32 *q, *r; q = &w; r = &w; printf(\"%d %d %d\\n\", *p, *q, *r);", "9029 9029 9029\n"},
        {"unsigned short int x = 70000; unsigned int y = -1; short int z = 70000; printf(\"%d %u %d\\n\", x, y, z);",
         "4464 4294967295 70000\n"},
    });
}

// Size words type the locals of bodies as they type globals: a body's first locals, later ones and
// block locals; `unsigned` of a type without an unsigned form is refused.
TEST_F(VynLanguageForms, SizeWordsTypeTheLocalsOfBodies)
{
    expect_output({
        {"void f() { unsigned int n = -1; long long v = 5, w = 6; printf(\"%u %d %d\\n\", n, sizeof(v), w); } f();",
         "4294967295 8 6\n"},
        {"void f() { int a = 1; unsigned short int x = 70000; short y = 70000; short int z = 70000; printf(\"%d %d %d\\n\", x, y, z); } f();",
         "4464 4464 70000\n"},
        {"void f() { int a = 1; { unsigned n = 5, m = 6; unsigned char c = 200; printf(\"%u %u %d\\n\", n, m, c); } } f();",
         "5 6 200\n"},
        {"void f() { Int32 w = 0x12345; short int *p = &w, *q; q = p; printf(\"%d %d\\n\", *p, *q); } f();", "9029 9029\n"},
    });
    expect_report({{"void f() { unsigned Float x; } f();", "type \"Float\" can't be unsigned"}});
}

// A catch function answers whether it took the error, declared void or not: `return 0;` (or
// nothing) takes it and the text goes on, another value declines and the report stops the run.
TEST_F(VynLanguageForms, VoidCatchFunctionsAnswerTheirErrors)
{
    expect_output({
        {"void catch (CString s) { printf(\"caught\\n\"); return 0; } int x = 1 / 0; printf(\"after %d\\n\", x);",
         "caught\nafter 0\n"},
        {"void catch (CString s) { printf(\"caught\\n\"); return void; } int x = 1 / 0; printf(\"after\\n\");", "caught\nafter\n"},
        {"void catch (CString s) { printf(\"caught\\n\"); return 0; } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");",
         "caught\nafter\n"},
    });
    expect_report({
        {"void catch h(CString s) { printf(\"declined\\n\"); return 1; } int x = 1 / 0; printf(\"after\\n\");",
         "declined\nerror C0071: division by zero"},
    });
}

// Methods of two classes of one name in different namespaces are two functions, defined in their
// class or after it; messages still print them by their class.
TEST_F(VynLanguageForms, ClassesOfOneNameInTwoNamespacesKeepTheirMethods)
{
    expect_output({
        {"namespace A { class T { Int f() { return 1; } } } namespace B { class T { Int f() { return 2; } } } "
         "A::T a = new A::T(); B::T b = new B::T(); printf(\"%d %d\\n\", a.f(), b.f());",
         "1 2\n"},
        {"namespace A { class T { Int f(); }; } namespace B { class T { Int f(); }; } Int A::T::f() { return 1; } "
         "Int B::T::f() { return 2; } A::T a = new A::T(); B::T b = new B::T(); printf(\"%d %d\\n\", a.f(), b.f());",
         "1 2\n"},
        {"namespace A { class T { Int f() { return 1; } }; } namespace B { class T { Int f() { return 2; } }; } "
         "void g() { A::T a = new A::T(); B::T b = new B::T(); printf(\"%d %d\\n\", a.f(), b.f()); } g();",
         "1 2\n"},
        {"namespace A { namespace C { class T { Int f() { return 3; } } } } class T { Int f() { return 4; } } "
         "A::C::T a = new A::C::T(); T b = new T(); printf(\"%d %d\\n\", a.f(), b.f());",
         "3 4\n"},
    });
    expect_report({{"namespace A { class T { Int f(int x) { return 10 / x; } } } A::T a = new A::T(); a.f(0);",
                    "Last functions:\n  Int32 A::T::f(Int32)"}});
}

// A call through an untyped object (`Univ`, `var`) takes the default values of the parameters left
// out, in bodies and at top level, when the methods of that name agree on them.
TEST_F(VynLanguageForms, CallsThroughUntypedObjectsFillTheirDefaults)
{
    expect_output({
        {"class A { int f(int x = 5) { return x * 2; } }; Univ o = new A(); var v = new A(); printf(\"%d %d %d\\n\", o.f(), v.f(), o.f(3));",
         "10 10 6\n"},
        {"class A { int f(int x, int y = 5, int z = 1) { return x * y + z; } }; void g() { Univ o = new A(); "
         "printf(\"%d %d %d\\n\", o.f(2), o.f(2, 3), o.f(2, 3, 4)); } g();",
         "11 7 10\n"},
        {"class A { int f(int x = 5) { return x; } }; class B { int f(int x = 5) { return x + 1; } }; Univ o = new B(); "
         "printf(\"%d\\n\", o.f());",
         "6\n"},
        {"class A { String f(String s = \"d\") { return s + \"!\"; } }; Univ o = new A(); printf(\"%s\\n\", o.f());", "d!\n"},
    });
}

// A local's type may follow a namespace path, in a body's first locals, later ones and block
// locals; a path to no type of the namespace is reported.
TEST_F(VynLanguageForms, LocalTypesMayFollowANamespacePath)
{
    const std::string a = "namespace A { class T { Int f() { return 1; } } Int h() { return 7; } } ";
    expect_output({
        {a + "void g() { A::T a = new A::T(); printf(\"%d %d\\n\", a.f(), A::h()); } g();", "1 7\n"},
        {a + "void g() { int k = 0; A::T a = new A::T(), b; b = a; { A::T c = b; printf(\"%d\\n\", c.f() + k); } } g();", "1\n"},
    });
    expect_report({{a + "void g() { A::Q a; } g();", "namespace \"A\" has no object \"Q\""}});
}

// Deep nesting compiles in one pass over the statements: 20,000 nested `if` statements, with and
// without braces; names are found through thousands of blocks without variables, in the blocks
// that have them and in the auxiliary blocks of later declarations.
TEST_F(VynLanguageForms, DeeplyNestedStatementsFindTheirNames)
{
    std::string plain = "void f(int x) {", braces = "void f(int x) { int y = 3;";
    for (int i = 0; i < 20000; ++i) {
        plain += " if (x)";
        braces += i == 10000 ? " if (x) { int z = 4;" : " if (x) {";
    }
    plain += " x = 2; printf(\"%d\\n\", x); } f(1);";
    braces += " x = y + z; printf(\"%d \", x); int w = 5; printf(\"%d\\n\", w + y);";
    for (int i = 0; i < 20000; ++i) braces += "}";
    braces += " } f(1);";
    // Files: the texts are longer than one command-line argument may be.
    for (const Case& c : {Case{plain, "2\n"}, Case{braces, "7 8\n"}}) {
        write("nested.vyn", c.text);
        Run r = vyn_args("nested.vyn");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
