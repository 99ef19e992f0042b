// Conformance of scripts run through the vyn host, second group: typed names after ':', the String
// methods of the string words, top-level switch statements on String values, for loops over lists,
// the methods of Task and TaskStack, constructors and destructors written without parentheses, and
// chained assignments to locals, functions of several results and dropped 64-bit call values, type
// comparisons, '...' and static in printed functions, `has` and `own` of class names, untyped first
// locals.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceLibrary = orvel::test::VynTextRun;

// A ':' typed name gives the type of a parameter, of a local (a function's first ones, later ones
// and block locals, with or without an initial value) and of `this`; a second this-type is refused
// with its own message.
TEST_F(VynConformanceLibrary, TypedNamesAfterAColonGiveTheType)
{
    expect_output({
        {"void f(x : Double) { printf(\"%f\\n\", x); } f(3);", "3.000000\n"},
        {"void f(Int32 x : Int32, y : CString) { printf(\"%d %s\\n\", x, y); } f(4, \"s\");", "4 s\n"},
        {"void f() { var y : Double; y = 4; printf(\"%f\\n\", y); } f();", "4.000000\n"},
        {"void f() { var y : Int32 = 4; var z : Double = 1; printf(\"%d %f\\n\", y, z); } f();", "4 1.000000\n"},
        {"void f() { var y : Int32 = 4, z : Double = 1; printf(\"%d %f\\n\", y, z); } f();", "4 1.000000\n"},
        {"void f() { printf(\"a \"); { var y : Int32 = 4; printf(\"%d\\n\", y); } } f();", "a 4\n"},
        {"void f() { Int32 q = 1; var y : Double = 4, z : Int32; printf(\"%f %d\\n\", y, z); } f();", "4.000000 0\n"},
        {"class A { Int32 v; }; void f() : A { } printf(\"ok\\n\");", "ok\n"},
    });
    expect_report({
        {"class A { Int32 v; }; void f() : A : A { }", "type of 'this' is already defined, old - 'A' new - 'A'"},
        {"void f(x : Int32 : Double) { }", "expected ')'"},
    });
}

// String values take the methods to_up, to_low, hash and printf of the string words, and still the
// Array methods; the same words stay reachable as functions.
TEST_F(VynConformanceLibrary, StringsTakeTheStringMethods)
{
    expect_output({
        {"String s = \"Hello\"; s += \" World\"; printf(\"%s|%s\\n\", s.to_up(), s.to_low());", "HELLO WORLD|hello world\n"},
        {"String s = \"ab\"; printf(\"%d\\n\", s.hash(64) == str_hash(\"ab\", 64));", "-1\n"},
        {"String f = \"%d-%s\"; String t = f.printf(5, \"x\"); printf(\"%s\\n\", t);", "5-x\n"},
        {"void g() { String s = \"q\"; s += \"r\"; printf(\"%s %d\\n\", s.to_up(), s.size()); } g();", "QR 2\n"},
        {"String s = \"abc\"; printf(\"%d %d %s\\n\", s.size(), s.n_els(), str_to_up(s));", "3 3 ABC\n"},
    });
    expect_report({
        {"Int32[] a = {1}; a.to_up();", "member \"to_up\" not found in class \"Array\""},
    });
}

// A top-level switch on a String compares its text with String and literal case values, as a
// switch in a function body does.
TEST_F(VynConformanceLibrary, TopLevelSwitchOnAStringComparesTheText)
{
    expect_output({
        {"String s = \"x\"; s += \"y\"; switch (s) { case \"xy\": printf(\"XY\\n\"); break; default: printf(\"no\\n\"); }", "XY\n"},
        {"String s = \"x\"; s += \"z\"; switch (s) { case \"xy\": printf(\"XY\\n\"); break; default: printf(\"no\\n\"); }", "no\n"},
        {"String c = \"a\"; c += \"b\"; switch (\"ab\") { case \"a\": printf(\"A\\n\"); break; case c: printf(\"AB\\n\"); }", "AB\n"},
        {"switch (\"b\") { case \"a\": printf(\"A\\n\"); break; case \"b\": printf(\"B\\n\"); }", "B\n"},
    });
}

// for (V in L) over a List walks its cells in order, in a function body and at top level; an empty
// list runs no round.
TEST_F(VynConformanceLibrary, ForLoopsWalkTheCellsOfLists)
{
    expect_output({
        {"List l = [1, 2, 3]; for (x in l) { printf(\"%d \", x); } printf(\"\\n\");", "1 2 3 \n"},
        {"void f() { List l = [4, 5]; for (x in l) { printf(\"%d \", x); } printf(\"%d\\n\", l.size()); } f();", "4 5 2\n"},
        {"List e = []; for (x in e) { printf(\"never\"); } void f() { List n = []; for (y in n) { printf(\"no\"); } } f(); printf(\"done\\n\");",
         "done\n"},
        {"List l = [1, 2, 3]; Int32 s = 0; for (x in l) { if (x == 2) continue; s += x; } printf(\"%d\\n\", s);", "4\n"},
    });
}

// The built-in tasks text declares the methods of Task and the class TaskStack: state tests, the
// main and current tasks, priorities, preparing a call, clearing, and the stack operations.
TEST_F(VynConformanceLibrary, TasksTakeTheirMethods)
{
    const std::string job = "void job(int a) { printf(\"job %d\\n\", a); suspend; printf(\"again %d\\n\", a); } ";
    expect_output({
        {job + "Task t = new Task(&job, 4); printf(\"%d %d\\n\", t.is_terminated(), t.is_suspended()); exec t;"
               " printf(\"%d %d\\n\", t.is_terminated(), t.is_suspended()); exec t; printf(\"%d\\n\", t.is_terminated());",
         "0 0\njob 4\n0 -1\nagain 4\n-1\n"},
        {"printf(\"%d\\n\", Task::main() == Task::current()); void f() { printf(\"%d\\n\", Task::current_owner() == Task::main()); }"
         " Task t = new Task(&f); exec t;",
         "-1\n-1\n"},
        {job + "Task t = new Task(&job, 1); t.sched_set_prior(7); printf(\"%d\\n\", t.sched_prior()); Task p = Task::prep(&job, 9);"
               " exec p; t.to_start(&job, 11); exec t;",
         "7\njob 9\njob 11\n"},
        {job + "Task t = new Task(&job, 1); TaskStack s = new TaskStack(); printf(\"%d \", s.is_empty()); s.push(t);"
               " printf(\"%d %d \", s.is_empty(), s.top() == t); Task q = s.pop(); printf(\"%d %d\\n\", q == t, s.is_empty());",
         "-1 0 -1 -1 -1\n"},
    });
}

// `ctor` and `dtor` followed by '{' have no name of their own and no parameters but their object;
// `ctor;` declares nothing.
TEST_F(VynConformanceLibrary, ConstructorsAndDestructorsWithoutParentheses)
{
    expect_output({
        {"class A { ctor { printf(\"ctor\\n\"); } }; A o = new A(); printf(\"after\\n\");", "ctor\nafter\n"},
        {"class A { Int32 v; ctor { v = 2; } dtor { printf(\"d %d\\n\", v); } }; A o = new A(); printf(\"%d\\n\", o.v); delete o;",
         "2\nd 2\n"},
        {"class A { Int32 v; ctor { v = 2; } ctor (Int32 x) { v = x; } }; A o = new A(); A p = new A(5); printf(\"%d %d\\n\", o.v, p.v);",
         "2 5\n"},
        {"class A { Int32 v = 1; ctor; }; A o = new A(); printf(\"%d\\n\", o.v);", "1\n"},
    });
}

// "a =, b = v" stores v into every target: locals, parameters, block locals and globals alike.
TEST_F(VynConformanceLibrary, ChainedAssignmentsStoreIntoLocals)
{
    expect_output({
        {"void f() { Int32 a = 1; Int32 b = 2; a =, b = 7; printf(\"%d %d\\n\", a, b); } f();", "7 7\n"},
        {"Int32 g; void f(Int32 p) { Int32 b = 2; Double a; b =, g =, p =, a = 7; printf(\"%f %d %d %d\\n\", a, b, g, p); } f(1);",
         "7.000000 7 7 7\n"},
        {"void f() { printf(\"x \"); { Int64 a; Int64 b; a =, b = 5000000000L; printf(\"%Ld %Ld\\n\", a, b); } } f();",
         "x 5000000000 5000000000\n"},
    });
}

// "return a, b;" in a function of several results gives every value; a call of it as the variable
// arguments of printf passes all of them, and a call statement drops all of them (in a body the
// frame's stack check sees the difference).
TEST_F(VynConformanceLibrary, FunctionsOfSeveralResultsGiveEveryValue)
{
    expect_output({
        {"Int32, Int32 fnc two() { return 1, 2; } printf(\"%d %d\\n\", two());", "1 2\n"},
        {"Int32 fnc two() return Int32, Double { return 1, 2.5; } void f() { printf(\"%d %f|\", two()); printf(\"%d\\n\", 9); } f();",
         "1 2.500000|9\n"},
        {"Int32, Int32 fnc two(Int32 x) { return x, x + 1; } void f() { printf(\"%d %d\\n\", two(4)); } f(); printf(\"end\\n\");",
         "4 5\nend\n"},
        {"Int32, Int32 fnc two() { return 1, 2; } void f() { two(); printf(\"ok\\n\"); } f();", "ok\n"},
        {"Int32 fnc two() return Int32, Double { return 1, 2.5; } void f() { two(); printf(\"ok\\n\"); } f();", "ok\n"},
        {"Int32 f() { return 1, 2; } printf(\"%d\\n\", f());", "1\n"},
    });
}

// A call statement of a Double or Int64 function drops both cells of its value.
TEST_F(VynConformanceLibrary, CallStatementsDropWideValues)
{
    expect_output({
        {"Double d() { return 1.5; } void f() { d(); printf(\"ok\\n\"); } f();", "ok\n"},
        {"Int64 d() { return 5L; } void f() { d(); d(); printf(\"ok\\n\"); } f();", "ok\n"},
        {"Int32 g() { return 1; } void f() { g(); Double x = 1; x; printf(\"ok %f\\n\", x); } f();", "ok 1.000000\n"},
    });
}

// `typeof x == T` and `T != typeof x` compare with a type named alone (the `Type`,`Type` variant of
// ==); typeof of a two-cell number gives its type and leaves no cell behind.
TEST_F(VynConformanceLibrary, TypeNamesCompareWithTypeofValues)
{
    expect_output({
        {"class B {}; class C {}; B b = new B(); printf(\"%d %d %d\\n\", typeof b == B, B == typeof b, typeof b == C);", "-1 -1 0\n"},
        {"class A {}; class B : A {}; A a = new B(); void f(A x) { printf(\"%d %d\\n\", typeof x == B, typeof x != B); } f(a);",
         "-1 0\n"},
        {"printf(\"%d %d\\n\", Int32 == Int32, Int32 == Double);", "-1 0\n"},
        {"Double d = 1; String s = \"x\"; printf(\"%d %d %d\\n\", typeof d == Double, typeof s == String, 7);", "-1 -1 7\n"},
        {"void f() { Double d = 1; Int64 l = 2L; Type t = typeof d; printf(\"%T %T\\n\", t, typeof l); } f();", "Double Int64\n"},
    });
}

// A printed function shows its '...' part: "f(Int32, ...)", and "(...)" without other parameters; a
// static method is printed with "static ".
TEST_F(VynConformanceLibrary, PrintedFunctionsShowTheirVariablePartAndStatic)
{
    expect_report({
        {"class A { static Int32 s(Int32 x) { return x; } }; void f() { A::s(); } f();",
         "call of function \"static Int32 A::s(Int32)\": is 0, must be 1"},
        {"class A { Int32 s(Int32 x) { return x; } }; void f() { A a = new A(); a.s(); } f();",
         "call of function \"Int32 A::s(Int32)\": is 0, must be 1"},
        {"Int32 f(Int32 a, ...) { return 0; } f();",
         "incorrect number of arguments in call of function \"Int32 f(Int32, ...)\": is 0, must be 1"},
        {"void v(...) { Int32 z = 0; Int32 q = 1 / z; } v(1);", "Last functions:\n  void v(...)"},
        {"void v(Int32 a, ...) { Int32 z = 0; Int32 q = 1 / z; } v(1, 2);", "Last functions:\n  void v(Int32, ...)"},
    });
}

// `has` answers true for the object's class name and the names of its bases, `own` for the class's
// own name only: known classes at top level and in bodies, and objects of unknown class.
TEST_F(VynConformanceLibrary, HasAndOwnKnowTheClassNames)
{
    const std::string classes = "class A { Int32 v; void m() {} }; class B : A { Int32 w; }; ";
    expect_output({
        {classes + "B b = new B(); printf(\"%d %d %d %d %d %d\\n\", b has B, b has A, b own B, b own A, b has Q, b own w);",
         "-1 -1 -1 0 0 -1\n"},
        {classes + "void f() { B b = new B(); printf(\"%d %d %d %d %d\\n\", b has B, b has A, b own B, b own A, b has Q); } f();",
         "-1 -1 -1 0 0\n"},
        {classes + "void f() { Univ u = new B(); printf(\"%d %d %d %d\\n\", u has B, u has A, u own A, u has q); } f();",
         "-1 -1 0 0\n"},
        {classes + "Univ u = new B(); printf(\"%d %d %d\\n\", u has B, u has A, u has v);", "-1 -1 -1\n"},
    });
}

// An untyped local with an initial value takes the value's type, also as a function's first local
// (a Float stays a Float, a Double fills two cells).
TEST_F(VynConformanceLibrary, UntypedFirstLocalsTakeTheirValuesType)
{
    expect_output({
        {"void f() { var q = 1.5F; Double d = q; printf(\"%f %r %d\\n\", d, q, sizeof q); } f();", "1.500000 1.500000 4\n"},
        {"void f() { var q = 2.5; printf(\"%f\\n\", q); } f();", "2.500000\n"},
        {"void f() { var x = 2.5, y = 3; var s = \"ab\"; printf(\"%f %d %s\\n\", x, y, s); } f();", "2.500000 3 ab\n"},
        {"Int32 g(Int32 n) { var r = n * 2; return r; } void f() { var a, b; a = 1; b = g(a); printf(\"%d %d\\n\", a, b); } f();",
         "1 2\n"},
    });
}

}  // namespace
