// Conformance of scripts run through the vyn host: String stores copy the text, clearing C-string
// variables, Strings of no variable, table literals of typed tables, objects in classes, list
// literals with a tail.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceStrings3 = orvel::test::VynTextRun;

// A String stored into a String variable (initial value, =, :=, a member, a multiple assignment)
// holds its own copy: changing either String afterwards leaves the other as it was.
TEST_F(VynConformanceStrings3, StringStoreCopiesTheText)
{
    expect_output({
        {"String s = \"abc\"; s += \"d\"; String t = s; t += \"x\"; printf(\"%s %s\\n\", s, t);", "abcd abcdx\n"},
        {"String s = \"ab\"; s << \"c\"; String t; t = s; s << 5; printf(\"%s %s\\n\", s, t);", "abc5 abc\n"},
        {"String s = \"ab\"; s += \"c\"; String t; t := s; t.clear(); printf(\"[%s] [%s]\\n\", s, t);", "[abc] []\n"},
        {"void f() { String s = \"ab\"; s += \"c\"; String t = s; String u; u = t; t += \"1\"; u += \"2\"; "
         "printf(\"%s %s %s\\n\", s, t, u); } f();",
         "abc abc1 abc2\n"},
        {"class A { String n; } String s = \"ab\"; s += \"c\"; A a = new A; a.n = s; a.n += \"x\"; printf(\"%s %s\\n\", s, a.n);",
         "abc abcx\n"},
        {"void f() { String s = \"ab\"; s += \"c\"; String t, u; t =, u = s; u += \"2\"; t += \"1\"; printf(\"%s %s %s\\n\", s, t, u); } f();",
         "abc abc1 abc2\n"},
        {"void f() { String s = \"ab\"; s += \"c\"; Univ u = s; String t; t = u; t += \"d\"; printf(\"%s %s\\n\", s, t); } f();",
         "abc abcd\n"},
        // A String str_printf makes is the variable's own: no copy is needed, none is shared.
        {"void f() { String k = str_printf(\"a%d\", 1); k += \"y\"; String j = str_printf(\"b\"); j += k; printf(\"%s %s\\n\", k, j);"
         " for (Int i = 0; i < 3; i++) { k = str_printf(\"%d\", i); k += \"!\"; printf(\"%s\", k); } printf(\"\\n\"); } f();",
         "a1y ba1y\n0!1!2!\n"},
        {"String g; void f() { g = str_printf(\"a%d\", 5); } f(); for (Int i = 0; i < 50; i++) { String h = str_printf(\"z%d\", i); }"
         " g += \"b\"; printf(\"%s\\n\", g);",
         "a5b\n"},
        // Made short or long, a String grows past its first buffer and copies keep their text.
        {"String b = \"\"; Int total = 0; for (Int i = 0; i < 250; i++) { b += \"x\"; String s = str_printf(\"%s\", b); "
         "s += \"!\"; String t = s; t += \"?\"; total += s.n_els() + t.n_els(); } printf(\"%d %d\\n\", total, b.n_els());",
         "63500 250\n"},
        // A copy made in a function outlives it; an unset String stays unset.
        {"String g; void f() { String s = \"ab\"; s += \"c\"; g = s; s += \"!\"; } f(); String h = \"z\"; h += \"y\"; "
         "String n; String m = n; printf(\"%s %d\\n\", g, m == NULL);",
         "abc -1\n"},
    });
}

// clear() on a C-string variable empties it; the literal it held keeps its text.
TEST_F(VynConformanceStrings3, ClearingACStringVariableLeavesItsLiteral)
{
    expect_output({
        {"CString c = \"hello\"; c.clear(); printf(\"[%s] [%s] %d\\n\", c, \"hello\", c.n_els());", "[] [hello] 0\n"},
        {"void f() { CString d = \"hi\"; d.clear(); printf(\"[%s] [%s]\\n\", d, \"hi\"); } f(); f();", "[] [hi]\n[] [hi]\n"},
        {"void g(CString p) { p.clear(); printf(\"[%s]\", p); } CString k = \"abc\"; g(k); printf(\"[%s]\\n\", k);", "[][abc]\n"},
        {"class A { CString n; } A a = new A; a.n = \"xyz\"; a.n.clear(); printf(\"[%s] [%s]\\n\", a.n, \"xyz\");", "[] [xyz]\n"},
        {"CString[] v = {\"ab\", \"cd\"}; v[1].clear(); printf(\"[%s] [%s] [%s]\\n\", v[0], v[1], \"cd\");", "[ab] [] [cd]\n"},
    });
}

// A String held by no variable (a call's result, an operation's value): << and clear() act on
// that value and write through no address made of it; a number returned for a String result is
// its text, as in a String's initial value.
TEST_F(VynConformanceStrings3, StringValuesOfNoVariable)
{
    expect_output({
        {"String g() { String s = \"x\"; s = s + \"y\"; return s; } printf(\"[%s]\\n\", g() << 5);", "[xy5]\n"},
        {"String s = \"a\"; printf(\"[%s] \", (s + \"b\") << 5); printf(\"[%s]\\n\", s);", "[ab5] [a]\n"},
        {"String g() { String s = \"x\"; s = s + \"y\"; return s; } String t = g(); g().clear(); printf(\"[%s]\\n\", t);", "[xy]\n"},
        {"CString g() { return \"x\"; } g().clear(); printf(\"[%s]\\n\", \"x\");", "[x]\n"},
        {"String g() { return 7; } String h() { Int32 k = -3; return k; } String d() { return 2.5; } "
         "printf(\"[%s] [%s] [%s] [%s]\\n\", g(), h(), d(), g() << 5);",
         "[7] [-3] [2.500000] [75]\n"},
        {"String g() { return 7\"r\"; } g() << 5; printf(\"after\\n\");", "after\n"},
    });
}

// The values of a table literal take the table's element type (an integer in a Double table, a
// real in an Int32 one, a small number in an Int64 one); an untyped table keeps them as written.
TEST_F(VynConformanceStrings3, TableLiteralValuesTakeTheElementType)
{
    expect_output({
        {"Double[Int32] t = {1, 2.5, 2, 3}; printf(\"%f %f\\n\", t[1], t[2]);", "2.500000 3.000000\n"},
        {"void f() { Double[Int32] t = {1, 2.5, 2, 3}; Double s = 0; for (v in t) { s += v; } printf(\"%f\\n\", s); } f();",
         "5.500000\n"},
        {"Int32[CString] t = {\"a\", 2.7, \"b\", 3}; printf(\"%d %d\\n\", t[\"a\"], t[\"b\"]);", "2 3\n"},
        {"Int64[CString] t = {\"a\", 5, \"b\", 5000000000L}; String s = \"\"; s << t[\"a\"] << \" \" << t[\"b\"]; printf(\"%s\\n\", s);",
         "5 5000000000\n"},
        {"Table t = {1, \"a\", 2, 7}; printf(\"%s %d\\n\", t[1], t[2]);", "a 7\n"},
    });
}

// An object is in a class (named by its type or by an object of it) when its class is related to
// that class or to one of its bases, the root class Any included; other values are not.
TEST_F(VynConformanceStrings3, ObjectsAreInTheClassesTheyRelateTo)
{
    const std::string classes = "class A { Int32 a; } class B : A { Int32 b; } class C { Int32 c; } ";
    expect_output({
        {classes + "B b = new B; A a = new A; printf(\"%d %d %d %d\\n\", b in A, b in B, a in B, 5 in A);", "-1 -1 -1 0\n"},
        {classes + "B b = new B; A a = new A; C c = new C; printf(\"%d %d %d\\n\", b in a, a in b, c in A);", "-1 -1 -1\n"},
        {classes + "Int32 g() { B b = new B; A n; return (b in A) + (n in A); } printf(\"%d\\n\", g());", "-1\n"},
    });
}

// %% in a list literal puts the elements before it in front of the list after it; more than one
// element after it is an error, none leaves the list as it is.
TEST_F(VynConformanceStrings3, ListLiteralsTakeATail)
{
    expect_output({
        {"List t = {9, 8}; List l = {1, 2 %% t}; for (x in l) { printf(\"%d \", x); } printf(\"%d\\n\", l.n_els());", "1 2 9 8 4\n"},
        {"void f() { List t = {9}; List l = {1, 2, %% t}; Int32 n = 0; for (x in l) { n = n * 10 + x; } printf(\"%d\\n\", n); } f(); f();",
         "129\n129\n"},
        {"List l = {1, 2 %%}; for (x in l) { printf(\"%d \", x); } printf(\"\\n\");", "1 2 \n"},
    });
    expect_report({{"List t = {9}; List l = {1, %% t, 5};", "expected '}'"}});
}

}  // namespace
