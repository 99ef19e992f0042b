// The built-in declaration texts through the vyn host: methods declared outside their class join
// it (and stay out of the global names), the Table, array and module texts the start-up compiles.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynBuiltinTexts = orvel::test::VynTextRun;

// The Table text is compiled at start-up: its constructors and methods are the class's.
TEST_F(VynBuiltinTexts, TableMethodsComeFromTheStartUp)
{
    expect_output({
        {"Table t = new Table(100); t.add(1, 10); printf(\"%d %d %d\\n\", t.add(1, 20), t.find(1), t.n_els());", "0 10 1\n"},
        {"Table t = new Table(); t.add(5, 50); t.add(6, 60); printf(\"%d %d %d\\n\", t.size(), t.length(), t.find(6, 60));"
         " t.clear(); printf(\"%d\\n\", t.n_els());",
         "2 2 -1\n0\n"},
        // The method names are no global names: variables and functions of those names are free.
        {"Int32 first = 4; Int32 find(Int32 a) { return a + 1; } printf(\"%d %d\\n\", first, find(2));", "4 3\n"},
    });
}

// The value given to find or add takes the width of the table's values: an Int32 for a table of
// Int64 or Double goes as two cells, an Int64 for a table of Int32 as one, and the stack stays whole.
TEST_F(VynBuiltinTexts, TableValuesTakeTheElementWidth)
{
    expect_output({
        {"Int64[String] t = {\"a\", 5, \"b\", -1}; void f() { Int32 k = 77; Int32 r = 1000 + t.add(\"q\", 7);"
         " Bool a = t.find(\"a\", 5); Bool b = t.find(\"b\", -1); Bool c = t.find(\"q\", 8);"
         " printf(\"%d %d %d %d %Ld %d\\n\", a, b, c, r, t[\"q\"], k); } f();"
         " Bool d = t.find(\"a\", 5); Bool e = t.add(\"a\", 9); printf(\"%d %d %Ld %d\\n\", d, e, t[\"a\"], t.size());",
         "-1 -1 0 999 7 77\n-1 0 5 3\n"},
        {"Double[Int32] d = {1, 0.5}; Bool a = d.add(2, 3); Bool f = d.find(2, 3); Bool h = d.find(1, 0.5);"
         " printf(\"%d %d %d %g\\n\", a, f, h, d[2]);",
         "-1 -1 -1 3\n"},
        {"Int32[String] n = {\"x\", 4}; Int64 w = 4; Bool a = n.find(\"x\", w); Bool b = n.add(\"y\", w);"
         " printf(\"%d %d %d %d\\n\", a, b, n[\"y\"], n.size());",
         "-1 -1 4 2\n"},
    });
}

// Arrays and strings take the methods of the built-in Array class.
TEST_F(VynBuiltinTexts, ArraysTakeTheArrayMethods)
{
    expect_output({
        {"Int32[] g = {1}; g[4] = 9; printf(\"%d %d\\n\", g[4], g.size());", "9 5\n"},
        // Methods without a result leave the data stack as it was.
        {"Int32[] g = {1, 2}; g.push_back(7); printf(\"%d %d\\n\", g.n_els(), g[2]); g.clear(); printf(\"%d\\n\", g.size());",
         "3 7\n0\n"},
        {"Int64[] w = {1}; w.push_back(1099511627776); printf(\"%d\\n\", w[1] == 1099511627776);", "-1\n"},
        {"array A3[3] of Int32; A3 a = {1, 2, 3}; String s = \"abcd\"; printf(\"%d %d\\n\", a.size(), s.n_els());", "3 4\n"},
        {"Int32 size = 2; Int32[] g = {4, 5}; printf(\"%d %d\\n\", size, g.size());", "2 2\n"},
    });
    expect_report({{"Int32[] g = {1}; g.nosuch();", "member \"nosuch\" not found in class \"Array\""}});
}

// A method declared inside or outside its class is its class's: other classes' methods and global
// names of the same spelling stay apart.
TEST_F(VynBuiltinTexts, MethodNamesBelongToTheirClass)
{
    expect_output({
        {"class P { int first() { return 1; } int two() { return first() + 1; } }; Int first = 3; P p = new P();"
         " printf(\"%d %d %d\\n\", first, p.first(), p.two());",
         "3 1 2\n"},
        {"class A { int v; } class B { int v; } int A::get() { return 1; } int B::get() { return 2; } Int get = 7;"
         " A a = new A(); B b = new B(); printf(\"%d %d %d\\n\", a.get(), b.get(), get);",
         "1 2 7\n"},
    });
}

// A class member path at the top level is a statement, not a declaration of a global: constant
// members refuse assignments, other static members take them.
TEST_F(VynBuiltinTexts, ConstantMembersRefuseAssignment)
{
    expect_report({
        {"Task::NONE = 3; printf(\"%u\\n\", Task::NONE);", "assignment to constant \"NONE\""},
        {"Task::NONE += 1;", "assignment to constant \"NONE\""},
        {"class C { const Int32 k = 2; } C::k = 3;", "assignment to constant \"k\""},
    });
    expect_output({{"class C { const Int32 k = 2; static Int32 s = 1; } C::s = 5; printf(\"%d %d\\n\", C::s, C::k);", "5 2\n"}});
}

// `using str;` compiles the str module's text in its namespace: its functions answer, and the
// printing word printf keeps its meaning beside the text's String printf.
TEST_F(VynBuiltinTexts, TheStrModuleCompilesInItsNamespace)
{
    expect_output({
        {"using str; String s = \"Ab\"; String u = str::to_up(s); printf(\"%s %s\\n\", u, to_low(s));", "AB ab\n"},
        {"using str; printf(\"%d %d\\n\", hash(\"ab\", 7) == hash(\"ab\", 7), 5);", "-1 5\n"},
    });
}

}  // namespace
