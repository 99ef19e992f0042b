// Operators through the vyn host: short-circuit conditions in function bodies, the inspection
// prefix operators, script-defined operator variants, the sequence operator and the edge rules of
// the integer, 64-bit and floating-point words.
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
        // Converted to another kind, the last value (a literal) keeps the values before it.
        {"Double d = (printf(\"x\"), 2); Double e = (printf(\"y\"), 2.5f); Int64 l = (printf(\"z\"), 'a'); printf(\" %g %g %d\\n\", d, e, Int32(l));",
         "xyz 2 2.5 97\n"},
        {"void f() { Int32 n = 0; Double d = (n++, n++, 3); printf(\"%d %g\\n\", n, d); } f();", "2 3\n"},
        // With the report of an element left out taken, the sequence yields the value before it.
        {"catch (String e) { printf(\"caught \"); } Int32 a = (1, 5, ); printf(\"%d\\n\", a);", "caught 5\n"},
    });
    // An element left out after a comma is no value (the sequence took a cell that was not there).
    expect_report({
        {"Int32 a = (1, , 2);", "error C0138: illegal operand"},
        {"void f() { Int32 a = (1, ); } f();", "error C0138: illegal operand"},
        {"Int32 g() { return (1, , 2); }", "error C0138: illegal operand"},
    });
}

// Each target of a multiple assignment takes a literal as its own assignment would: a narrower
// target before a wider one does not cut the value the wider one gets.
TEST_F(VynOperators, MultipleAssignmentOfALiteralGivesEachTargetItsOwnValue)
{
    expect_runs({
        {"Int32 i; Double d; i =, d = 2.5; printf(\"%d %g\\n\", i, d);", "2 2.5\n"},
        {"Int32 i; Double d; d =, i = 2.5; printf(\"%d %g\\n\", i, d);", "2 2.5\n"},
        {"void f() { UInt8 c; Int32 i; Int64 l; c =, i =, l = 300; printf(\"%d %d %d\\n\", c, i, Int32(l)); } f();", "44 300 300\n"},
        {"Float f; Double d; f =, d = 0.1; printf(\"%d\\n\", d == 0.1);", "-1\n"},
    });
}

// A pair of literals is a list, and univ types the value it is given, whatever the literal on its
// left holds: neither gives the left literal in the place of its own value.
TEST_F(VynOperators, PairAndUnivOfLiteralsAreNoLiterals)
{
    expect_runs({
        {"Int32 x = 7; Int64 l = 5 univ x; printf(\"%d\\n\", Int32(l));", "7\n"},
        {"Int32 x = 7; Double d = 5 univ x; printf(\"%g\\n\", d);", "7\n"},
    });
    Run r = vyn("Int32 x = 5 >< 6;");
    EXPECT_NE(r.out.find("implicit type convertion from 'List' to 'Int32'"), std::string::npos) << r.out;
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

// The complement of a 32-bit or narrower integer is a number, as a folded one is: printed,
// widened, compared and divided as its operand's type (Int32 for the narrow kinds), not as a truth.
TEST_F(VynOperators, ComplementOfIntegersIsANumber)
{
    expect_runs({
        {"Int32 i = 5; UInt8 b = 5; Int16 h = 5; cout << ~i << \" \" << ~b << \" \" << ~h << \" \" << ~5 << endl;", "-6 -6 -6 -6\n"},
        {"Int32 i = 5; UInt32 u = 0; Int64 l = ~i; Int64 m = ~u; cout << l << \" \" << m << endl;", "-6 4294967295\n"},
        {"UInt32 u = 5; Int32 i = 5; printf(\"%u %d %d %d\\n\", ~u / 2, ~i / 2, ~u > 0, ~i < 0);", "2147483645 -3 -1 -1\n"},
        {"void f() { UInt32 u = 5; Char c = 5; Int64 l = ~c; printf(\"%u %d \", ~u / 2, ~u > 0); cout << l << endl; } f();",
         "2147483645 -1 -6\n"},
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

// Integer words as scripts reach them, in stack, assigning and local forms: quotients truncate
// toward zero and remainders take the dividend's sign, shift counts are taken mod 32, unsigned
// cells compare unsigned, range tests include both bounds, every width wraps at its limits; a
// zero divisor and -2147483648 / -1 stop with "division by zero", except in the unchecked signed
// stack words, which leave 0.
TEST_F(VynOperators, IntegerWordsKeepTheirEdgeRules)
{
    expect_output({
        {"Int32 a = -7; Int32 b = 2; Int32 c = 7; Int32 n = -2; printf(\"%d %d %d %d|\", a / b, a % b, c % n, a % n); a /= b; c %= n; printf(\"%d %d|\", a, c); void f() { Int32 x = -7; Int32 y = 2; Int32 z = 7; x /= y; z %= 0 - y; printf(\"%d %d\\n\", x, z); } f();",
         "-3 -1 1 -1|-3 1|-3 1\n"},
        {"Int32 one = 1; Int32 m = -8; UInt32 u = 0x80000000; Int32 s; Int32 cs[4] = {0, 31, 32, 33}; for (s = 0; s < 4; s++) { printf(\"%d %d %u|\", one << cs[s], m >> cs[s], u >> cs[s]); } printf(\"\\n\");",
         "1 -8 2147483648|-2147483648 -1 1|1 -8 2147483648|2 -4 1073741824|\n"},
        {"void f() { Int8 a = 127; a++; UInt8 b = 255; b++; Int16 c = 32767; c++; UInt16 d = 0; d--; Int32 e = 2147483647; e++; UInt32 g = 0; g--; printf(\"%d %d %d %d %d %u|\", a, b, c, d, e, g); } f(); Int8 a = -128; a--; UInt8 b = 0; b--; Int16 c = -32768; c--; UInt16 d = 65535; d++; printf(\"%d %d %d %d\\n\", a, b, c, d);",
         "-128 0 -32768 65535 -2147483648 4294967295|127 255 32767 0\n"},
        {"Int8 c = -128; Int8 n = -1; c /= n; Int16 h = -32768; Int16 k = -1; h /= k; UInt8 u = 200; u /= 2; UInt16 w = 0x8001; w %= 16; Int8 s = -7; s /= 2; printf(\"%d %d %d %d %d\\n\", c, h, u, w, s);",
         "-128 -32768 100 1 -3\n"},
        {"Int32 v = 5; Int32 w = 6; UInt32 u = 0xFFFFFFFF; printf(\"%d %d %d\\n\", v in 5..5, w in 5..5, u in 0..0xFFFFFFFF);", "-1 0 -1\n"},
        {"UInt32 a = 0xFFFFFFFF; UInt32 b = 1; Int32 c = -1; Int32 d = 1; printf(\"%d %d %d %d\\n\", a > b, a < b, c > d, c < d);",
         "-1 0 0 -1\n"},
        {"#pragma chk_zero_div off\nInt32 a = 5; Int32 b = 0; printf(\"%d %d\\n\", a / b, a % b);",
         "0 0\n"},
    });
    expect_report({
        {"Int32 a = 5; Int32 b = 0; printf(\"%d\\n\", a / b);",
         "division by zero"},
        {"UInt32 a = 5; UInt32 b = 0; printf(\"%u\\n\", a % b);",
         "division by zero"},
        {"Int32 a = -2147483648; Int32 b = -1; printf(\"%d\\n\", a / b);",
         "division by zero"},
        {"void f() { Int32 a = -2147483648; Int32 b = -1; a %= b; } f();",
         "division by zero"},
        {"Int8 a = 5; Int8 b = 0; a /= b;",
         "division by zero"},
        {"Int64 a = 5; Int64 b = 0; a /= b;",
         "division by zero"},
    });
}

// 64-bit and floating-point words: shift counts from the count's low 8 bits (64 to 255 shift
// everything out), division at the limits, a zero divisor leaving the variable as it was, and
// comparisons and range tests with a NaN: equal, less and less-or-equal hold, the others and the
// range test do not.
TEST_F(VynOperators, WideAndFloatWordsKeepTheirEdgeRules)
{
    expect_output({
        {"Int32 cs[6] = {0, 31, 32, 63, 64, 256}; Int64 g; Int32 i; for (i = 0; i < 6; i++) { g = 0x8000000180000001L; printf(\"%Lx \", g << cs[i]); g >>= cs[i]; printf(\"%Lx|\", g); } printf(\"\\n\"); void f() { Int32 j; UInt64 l; for (j = 0; j < 6; j++) { l = 0x8000000180000001L; l <<= cs[j]; printf(\"%Lx \", l); l = 0x8000000180000001L; l >>= cs[j]; printf(\"%Lx|\", l); } printf(\"\\n\"); } f();",
         "8000000180000001 8000000180000001|c000000080000000 ffffffff00000003|8000000100000000 ffffffff80000001|8000000000000000 ffffffffffffffff|0 ffffffffffffffff|8000000180000001 8000000180000001|\n8000000180000001 8000000180000001|c000000080000000 100000003|8000000100000000 80000001|8000000000000000 1|0 0|8000000180000001 8000000180000001|\n"},
        {"Int64 mn = 0x8000000000000000L; Int64 m1 = -1; Int64 a = -7; Int64 b = 2; UInt64 u = 0xFFFFFFFFFFFFFFFFL; UInt64 v = 0xFFFFFFFF00000001L; UInt64 x = 0x80000001L; printf(\"%Ld %Ld %Ld %Ld %Lu %Lu %Lu %Lu\\n\", mn / m1, mn % m1, a / b, a % b, u / v, u % v, u / x, u % x);",
         "-9223372036854775808 0 -3 -1 1 4294967294 8589934588 3\n"},
        {"Int64 big = 0x7FFFFFFFFFFFFFFFL; Int64 w = 0xFFFFFFFFL; Int64 mn = 0x8000000000000000L; printf(\"%Ld %Ld %Ld %Ld\\n\", big * w, w * w, -mn, abs(mn));",
         "9223372032559808513 -8589934591 -9223372036854775808 -9223372036854775808\n"},
        {"void f() { UInt64 a = 5; UInt64 b = 0; try { a %= b; } catch (Int32 e) { printf(\"%d \", e); } printf(\"%Lu\\n\", a); } f();",
         "-71 5\n"},
        {"Double d = 1.0; Double z = 0.0; Double n = z / z; Int64 l = 0x100000000L; printf(\"%d %d %d %d\\n\", d in 1.0..2.0, n in 0.0..2.0, l in 0..0x100000000L, l in 0..0xFFFFFFFFL);",
         "-1 0 -1 0\n"},
        {"Double z = 0.0; Double n = z / z; Double o = 1.0; Float fz = 0.0; Float fn = fz / fz; Float fo = 1.0; printf(\"%d %d %d %d %d %d|%d %d %d %d %d %d\\n\", n == o, n != o, n < o, n <= o, n > o, n >= o, fo == fn, fo != fn, fo < fn, fo <= fn, fo > fn, fo >= fn);",
         "-1 0 -1 -1 0 0|-1 0 -1 -1 0 0\n"},
    });
}

}  // namespace
