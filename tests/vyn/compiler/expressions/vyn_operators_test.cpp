// Operators through the vyn host: short-circuit conditions in function bodies, the inspection
// prefix operators, script-defined operator variants and the sequence operator.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

class VynOperators : public orvel::test::VynTextRun {
protected:
    // Each text, after the prefix, prints exactly its output and exits 0.
    void expect_runs(std::initializer_list<Case> cases, const std::string& prefix = "")
    {
        for (const Case& c : cases) {
            Run r = vyn(prefix + c.text);
            EXPECT_EQ(r.out, c.out) << c.text;
            EXPECT_EQ(r.status, 0) << c.text << r.err;
        }
    }
};


// z and o print their letter when they are evaluated.
const std::string kProbes = "int z() { printf(\"z\"); return 0; } int o() { printf(\"o\"); return 1; } ";

TEST_F(VynOperators, AndOrInBodiesEvaluateOnlyWhatDecidesTheResult)
{
    expect_runs({
        {"void f() { if (z() && o()) printf(\"T\"); if (o() || z()) printf(\"U\"); printf(\"\\n\"); } f();", "zoU\n"},
        {"void f() { int a = z() && o(); int b = o() && o(); int c = z() || z(); int d = z() || o(); printf(\" %d %d %d %d\\n\", a, b, c, d); } f();",
         "zoozzzo 0 -1 0 -1\n"},
        // Mixed levels and parentheses.
        {"void f() { if (z() && o() || o()) printf(\"A\"); if (o() || z() && o()) printf(\"B\"); printf(\"\\n\"); } f();", "zoAoB\n"},
        {"void f() { if ((z() || o()) && (o() && z())) printf(\"C\"); else printf(\"c\"); printf(\"\\n\"); } f();", "zoozc\n"},
        {"void f() { if (o() && o() && z() && o()) printf(\"D\"); if (z() || z() || o() || o()) printf(\"E\"); printf(\"\\n\"); } f();",
         "oozzzoE\n"},
        {"void f() { int i = 0; while (i < 5 && i != 3) { printf(\"%d\", i); i++; } printf(\"\\n\"); } f();", "012\n"},
        {"void f() { int n = 0; Int32 v = (n != 0) && (10 / n > 1); printf(\"%d\\n\", v); } f();", "0\n"},
    }, kProbes);
}

// A chain among other values (call arguments, indexes, aggregates, operands) gives its own value in
// its own place, and its operands run where the values around it run (right to left).
TEST_F(VynOperators, AndOrChainsKeepTheirPlaceAmongOtherValues)
{
    expect_runs({
        {"void f() { printf(\"%d %d\\n\", z() && o(), o() || z()); } f();", "oz0 -1\n"},
        {"void f() { printf(\"%d %d %d\\n\", z() || o(), 7, o() && z()); } f();", "ozzo-1 7 0\n"},
        {"void f() { printf(\"%d %d\\n\", (z() || o()) && (o() && z()), o() || (z() && o())); } f();", "ozooz0 -1\n"},
        {"int g2(int a, int b) { return a * 10 + b; } void f() { printf(\" %d\\n\", g2(o() && o(), z() || z())); } f();", "zzoo -10\n"},
        {"void f() { int b = (o() || z()) + 2 * (o() && o()); printf(\" %d\\n\", b); } f();", "ooo -3\n"},
        {"Int32[] g = {5, 6}; void f() { printf(\"%d %d\\n\", g[(o() && o()) + 1], g[z() || z()] + 1); } f();", "zzoo5 6\n"},
        {"Int32[] g = {0, 0, 0}; void f() { g = {z() || o(), 1, o() && z()}; printf(\" %d %d %d\\n\", g[0], g[1], g[2]); } f();",
         "zooz -1 1 0\n"},
    }, kProbes);
}


TEST_F(VynOperators, InspectionOperatorsAnswerAboutTheirOperand)
{
    expect_runs({
        {"int x = 3; printf(\"%d %d\\n\", defined x, defined nothere);", "-1 0\n"},
        {"void f(int p) { int y = 2; printf(\"%d %d %d %d\\n\", defined y, defined f, defined zz, defined p); } f(1);", "-1 -1 0 -1\n"},
        {"Int32 g; void f() { if (defined g && !defined qq) printf(\"ok\\n\"); } f();", "ok\n"},
        {"printf(\"%s %s\\n\", nameof Int32, nameof Double);", "Int32 Double\n"},
        // The qualifiers keep the value; strong and weak change only raw values.
        {"Int32 a = 5; Int32 b = strong a; Int32 c = weak a; printf(\"%d %d %d %d\\n\", univ a, raw a, b, c);", "5 5 5 5\n"},
    });
}


// A defined operator joins the built-in slot of its sign: it is called where its types match,
// and the built-in arithmetic keeps plain numbers.
TEST_F(VynOperators, DefinedOperatorsAreCalledWhereTheirTypesMatch)
{
    expect_runs({
        {"int op + (String a, int b) { return b + 1; } String s = \"q\"; printf(\"%d\\n\", s + 4);", "5\n"},
        {"int op + (String a, int b) { return b + 1; } Int32 i = 3; printf(\"%d %d %d\\n\", 2 + 3, i + 4, i * 2 + 1);", "5 7 7\n"},
        {"int op - (String a, String b) { return 7; } String p = \"a\"; String q = \"b\"; printf(\"%d %d\\n\", p - q, 9 - 2);"
         " void f() { Int32 k = 10; printf(\"%d %d\\n\", p - q, k - 1); } f();",
         "7 7\n7 9\n"},
    });
}


// The same operation on the same number types, compiled again after a defined operator joined
// its slot, takes the defined one; other types and qualifiers keep their own choice.
TEST_F(VynOperators, OperationsCompiledAfterADefinedOperatorTakeIt)
{
    expect_runs({
        {"Int32 i = 3; printf(\"%d \", i + 4); int op + (Int32 a, Int32 b) { return 100; } printf(\"%d\\n\", i + 4);", "7 100\n"},
        // The slot was a script's before.
        {"int op + (String a, int b) { return b + 1; } Int32 i = 3; printf(\"%d \", i + 4);"
         " int op + (Int32 a, Int32 b) { return 100; } printf(\"%d\\n\", i + 4);",
         "7 100\n"},
        {"Int32 i = 3; Double d = 0.5; void f() { printf(\"%d \", i * 2); } f();"
         " Int32 op * (Int32 a, Int32 b) { return a - b; } void g() { printf(\"%d %g \", i * 2, d * 2); } g(); f(); printf(\"\\n\");",
         "6 1 1 6 \n"},
        {"Double d = 0.5; Int32 i = 3; printf(\"%g %d \", d + d, i + i); Double op + (Double a, Double b) { return 9.0; }"
         " printf(\"%g %d\\n\", d + d, i + i);",
         "1 6 9 6\n"},
        {"Int32 i = 3; Double d = 0.5; const Int32 c = 2; printf(\"%d %g %d %g %d %d\\n\", i + 4, d + i, c + i, i + d, raw i + c, i + c);",
         "7 3.5 5 3.5 5 5\n"},
    });
}

// A sequence computes its left value first, drops it and yields the right one alone.
TEST_F(VynOperators, SequenceYieldsItsRightValue)
{
    expect_runs({
        {"int a = (1, 2); printf(\"%d\\n\", a);", "2\n"},
        {"Double d = 1.5; Int32 b = (d, 7); Int32 c = (printf(\"x\"), printf(\"y\"), 9); printf(\" %d %d\\n\", b, c);", "xy 7 9\n"},
        {"void f() { Int32 i = 0; Int32 r = (i = 4, i + 1); printf(\"%d %d\\n\", i, r); } f();", "4 5\n"},
    });
}

// The complement of a 64-bit integer is a 64-bit value: both its cells reach the next word.
TEST_F(VynOperators, ComplementOfWideIntegersKeepsBothCells)
{
    expect_runs({
        {"Int64 l = 5; cout << ~l << \" \" << 1 << endl; Int64 m = ~l; cout << m << endl;", "-6 1\n-6\n"},
        {"UInt64 u = 5; cout << ~u << endl;", "18446744073709551610\n"},
        {"Int64 l = 4294967296; printf(\"%d\\n\", ~l == -4294967297);", "-1\n"},
        {"void f() { Int64 l = 5; Int64 m = ~l + 1; cout << ~l << \" \" << m << endl; } f();", "-6 -5\n"},
    });
}

// A defined assignment or increment operator: one that gives a value has it stored into its target
// (global, local, element; any width), which then stands for the new value; one that gives nothing
// is called on the target's value.
TEST_F(VynOperators, DefinedAssignmentOperatorsStoreTheirResult)
{
    const std::string cls = "class P { Int32 x; } P p = new P; p.x = 4; ";
    expect_runs({
        {"void op += (P a, Int32 k) { a.x = a.x + k; } p += 3; p += 1; printf(\"%d\\n\", p.x);", "8\n"},
        {"P op += (P a, Int32 k) { P r = new P; r.x = a.x + k; return r; } P q = p; q += 3; printf(\"%d %d\\n\", q.x, p.x);", "7 4\n"},
        {"Int32 op += (Int32 a, P k) { return a + k.x; } Int32 v = 10; v += p; Int32 w = (v += p); printf(\"%d %d \", w, v);"
         " void f() { Int32 l = 1; l += p; Int32[] e = {5, 6}; e[1] += p; printf(\"%d %d %d\\n\", l, e[0], e[1]); } f();",
         "18 18 5 5 10\n"},
        {"Double op -= (Double a, P k) { return a - k.x; } Double d = 5.5; d -= p; void f() { Double e = 1; e -= p; printf(\"%g %g\\n\", d, e); } f();",
         "1.5 -3\n"},
        {"Int8 op += (Int8 a, P k) { return Int8(a + k.x); } Int8 c = 120; Int8 n = 7; c += p; printf(\"%d %d\\n\", c, n);", "124 7\n"},
        {"P op ++ (P a) { P r = new P; r.x = a.x * 2; return r; } P q = p; ++q; void f() { P l = q; ++l; printf(\"%d %d %d\\n\", p.x, q.x, l.x); } f();",
         "4 8 16\n"},
        {"void op ++ (P a) { a.x = a.x + 1; } ++p; void f() { P l = p; ++l; printf(\"%d\\n\", p.x); } f();", "6\n"},
    }, cls);
}

}  // namespace
