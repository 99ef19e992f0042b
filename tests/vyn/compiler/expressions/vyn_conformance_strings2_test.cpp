// Conformance of scripts run through the vyn host: membership in containers of every element kind,
// loops over the characters of texts, binary reads into arrays, String methods.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceStrings = orvel::test::VynTextRun;

// `in` finds a value in arrays of reals, texts, lists and Rest32 values: a number is widened to
// the element kind, texts are found by their characters, 64-bit values compare both words.
TEST_F(VynConformanceStrings, MembershipCoversEveryElementKind)
{
    expect_output({
        {"Double[] a = {1.5, 2.5, 3}; printf(\"%d %d %d\\n\", 2.5 in a, 3 in a, 1 in a);", "-1 -1 0\n"},
        {"Float[] a = {1.5, 2.5}; Float f = 2.5; Float g = 0.5; printf(\"%d %d\\n\", f in a, g in a);", "-1 0\n"},
        {"CString[] a = {\"ab\", \"cd\"}; printf(\"%d %d\\n\", \"cd\" in a, \"x\" in a);", "-1 0\n"},
        {"String[] a = {\"ab\", \"cd\"}; String s = \"c\"; s += \"d\"; printf(\"%d %d %d\\n\", \"cd\" in a, s in a, \"x\" in a);",
         "-1 -1 0\n"},
        {"List l = {1, 2, 3}; printf(\"%d %d\\n\", 2 in l, 5 in l);", "-1 0\n"},
        {"Rest32 r = {1, 2, 3}; printf(\"%d %d\\n\", 2 in r, 7 in r);", "-1 0\n"},
        {"Int64[] a = {1, -2, 3}; Int64 v = -2; printf(\"%d %d %d\\n\", v in a, -2 in a, 4 in a);", "-1 -1 0\n"},
        {"void f() { Double[] a = {1.5, 2.5}; List l = {4, 5}; printf(\"%d %d %d %d\\n\", 2.5 in a, 2 in a, 5 in l, 6 in l); } f();",
         "-1 0 -1 0\n"},
    });
}

// for (c in s) walks the characters of a String or CString, at the top level and in a body; an
// empty or unset text runs no round.
TEST_F(VynConformanceStrings, CollectionLoopWalksTheCharactersOfTexts)
{
    expect_output({
        {"String s = \"ab\"; s += \"c\"; for (c in s) { printf(\"%c.\", c); } printf(\"\\n\");", "a.b.c.\n"},
        {"CString s = \"xyz\"; Int32 n = 0; for (c in s) { n += c; } String e; for (c in e) { n = 0; } printf(\"%d\\n\", n);",
         "363\n"},
        {"void f() { String s = \"abc\"; s += \"d\"; for (c in s) { printf(\"%c\", c); } CString z = \"q\"; "
         "for (Char d in z) { printf(\"%c\", d); } for (c in \"\") { printf(\"never\"); } printf(\"\\n\"); } f();",
         "abcdq\n"},
    });
}

// >> reads into a function's locals and parameters (by their address), and an unset dynamic array
// receives a new array of the stored element kind.
TEST_F(VynConformanceStrings, BinaryReadsReachLocalsAndUnsetArrays)
{
    expect_output({
        {"using io; void r() { BinFile f = fopen(\"a.bin\", \"wb\"); f << 7 << \"hey\"; fclose(f); Int32 y; String s; "
         "BinFile g = fopen(\"a.bin\", \"rb\"); g >> y >> s; printf(\"%d %s %d\\n\", y, s, ferrno(g)); } r();",
         "7 hey 0\n"},
        {"using io; void r(BinFile g, Int32 y) { g >> y; printf(\"%d\\n\", y); } BinFile f = fopen(\"a.bin\", \"wb\"); f << 5; "
         "fclose(f); r(fopen(\"a.bin\", \"rb\"), 0);",
         "5\n"},
        {"using io; Int32[] c = {1, 2, 3}; BinFile f = fopen(\"b.bin\", \"wb\"); f << c; fclose(f); Int32[] d; "
         "BinFile g = fopen(\"b.bin\", \"rb\"); g >> d; d.push_back(9); printf(\"%d %d %d %d\\n\", d.size(), d[2], d[3], ferrno(g));",
         "4 3 9 0\n"},
        {"using io; Double[3] c = {1.5, 2, 3}; BinFile f = fopen(\"c.bin\", \"wb\"); f << c; fclose(f); "
         "void r() { Double[] d; BinFile g = fopen(\"c.bin\", \"rb\"); g >> d; printf(\"%d %.1f %d\\n\", d.size(), d[0], ferrno(g)); } r();",
         "3 1.5 0\n"},
        {"using io; void r() { TextFile t = fopen(\"n.txt\", \"w\"); t << 12 << endl << 3.5 << endl; fclose(t); "
         "t = fopen(\"n.txt\", \"r\"); Int32 n; Double d; t >> n >> d; printf(\"%d %.1f %d\\n\", n, d, ferrno(t)); } r();",
         "12 3.5 0\n"},
    });
}

// clear() empties a String variable, also one that holds a shared text (the literal it was given
// keeps its characters), in globals, locals and fields.
TEST_F(VynConformanceStrings, ClearEmptiesStringVariables)
{
    expect_output({
        {"String s = \"abc\"; s.clear(); printf(\"[%s] %d [%s]\\n\", s, s.size(), \"abc\");", "[] 0 [abc]\n"},
        {"void f() { String s = \"abc\"; s.clear(); s += \"x\"; printf(\"[%s] %d [%s]\\n\", s, s.size(), \"abc\"); } f();",
         "[x] 1 [abc]\n"},
        {"String s = \"ab\"; s += \"c\"; s.clear(); String e; e.clear(); printf(\"[%s] %d [%s]\\n\", s, s.size(), e);", "[] 0 []\n"},
        {"class C { String n; }; C o = new C(); o.n = \"hi\"; o.n.clear(); printf(\"[%s] [%s]\\n\", o.n, \"hi\");", "[] [hi]\n"},
    });
}

// push_back on an unset array is the NULL pointer error, not a type error naming another type.
TEST_F(VynConformanceStrings, PushBackOnAnUnsetArrayIsANullPointer)
{
    expect_report({
        {"Int32[] a; a.push_back(4);", "NULL pointer"},
        {"void f() { Double[] d; d.push_back(1.5); } f();", "NULL pointer"},
    });
}

// push_back converts the value to the array's element type: an Int32 into Double[] is a Double
// (two cells), a Double into Float[] a Float, 300 into UInt8[] its low byte.
TEST_F(VynConformanceStrings, PushBackStoresTheElementType)
{
    expect_output({
        {"Float[] f = {}; f.push_back(2.5); UInt8[] u = {}; u.push_back(300); Double[] e = {}; e.push_back(7); "
         "printf(\"%r %d %.1f\\n\", f[0], u[0], e[0]);",
         "2.500000 44 7.0\n"},
        {"void g() { Int64[] d = {}; Int64 v = -3; d.push_back(v); d.push_back(4); Double x = 2.5; Double[] e = {}; "
         "e.push_back(x); e.push_back(7); printf(\"%d %d %.1f %.1f %d\\n\", d[0] == -3, d[1] == 4, e[0], e[1], e.size()); } g();",
         "-1 -1 2.5 7.0 2\n"},
    });
}

// A top-level range loop over a Float or Double variable counts in reals, as in a function body.
TEST_F(VynConformanceStrings, TopLevelRangeLoopOfARealVariable)
{
    expect_output({
        {"for (Double d in 1..2) { printf(\"%.1f \", d); } Double e; for (e in 0.5..2) { printf(\"%.1f \", e); } "
         "Float f; for (f in 1..2.5) { printf(\"%.1r \", f); } for (Double n in 3..2) { printf(\"never\"); } printf(\"\\n\");",
         "1.0 2.0 0.5 1.5 1.0 2.0 \n"},
        {"void g() { Double e; for (e in 0.5..2) { printf(\"%.1f \", e); } printf(\"\\n\"); } g();", "0.5 1.5 \n"},
    });
}

// Type names as elements of TypeArray and list literals, and as the value of `in`, stand for their
// type records; a type is in a TypeArray that holds it or one of its bases.
TEST_F(VynConformanceStrings, TypeNamesAsAggregateElementsAndMembers)
{
    expect_output({
        {"TypeArray t = {Int32, Double}; Type x = Int32; printf(\"%d %d %d %d\\n\", t.size(), x in t, Double in t, String in t);",
         "2 -1 -1 0\n"},
        {"class A { Int32 x; }; class B : A { Int32 y; }; TypeArray t = {A}; printf(\"%d %d\\n\", B in t, Int32 in t);", "-1 0\n"},
        {"void f() { TypeArray t = {Int32, Double}; List l = {Int32, 5}; printf(\"%d %d %d\\n\", Double in t, Bool in t, l.size()); } f();",
         "-1 0 2\n"},
    });
}

}  // namespace
