// Aggregates, index suffixes, container and set operators and the file operators through the vyn
// host: output, reports and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynAggregates = orvel::test::VynTextRun;

TEST_F(VynAggregates, AggregatesBuildTheirContainers)
{
    expect_output({
        {"Int32[] a = {1, 2.5, 3}; printf(\"%d %d %d\\n\", a[0], a[1], a[2]);", "1 2 3\n"},
        {"array A3[3] of Int32; A3 a = {1, 2, 3}; printf(\"%d %d\\n\", a[0], a[2]);", "1 3\n"},
        {"Double[] d = {1, 2.5}; printf(\"%f %f\\n\", d[0], d[1]);", "1.000000 2.500000\n"},
        {"Int32[][] m = {{1, 2}, {3, 4}}; printf(\"%d %d\\n\", m[1][0], m[0][1]);", "3 2\n"},
        {"Table t = { {1, \"a\"}, [2, \"b\"], 3, \"c\" }; printf(\"%s %s %s\\n\", t[1], t[2], t[3]);", "a b c\n"},
        {"Int32[] a = {3, 4}; Int32 k = 1; a[k] += 5; printf(\"%d %d\\n\", a[k] * 2, a[0]);", "18 3\n"},
        {"printf(\"%d %d\\n\", Int32[]{5, 6}[1], sizeof Int32[4]);", "6 16\n"},
        {"List e = {}; List l = {1, 2}; printf(\"%d\\n\", e);", "0\n"},
        // Inside function bodies the build steps and element addresses are compiled.
        {"void g() { Table t = {1, \"x\", 2, \"y\"}; printf(\"%s%s\\n\", t[2], t[1]); } g(); g();", "yx\nyx\n"},
        {"Int32 h(Int32 k) { Table t = {1, 10, 2, 20}; t[3] = 30; return t[k] + (3 in t); } printf(\"%d %d\\n\", h(2), h(3));",
         "19 29\n"},
    });
}

TEST_F(VynAggregates, BadAggregatesAreReported)
{
    expect_report({
        {"Table t = {1, \"a\", 2};", "incorrect number of elements (3) in table aggregate, must be even"},
        {"Int32[3] t = {1, 2, 3, 4};", "too many elements (4) in aggregate of type \"Int32[]\", at most 3"},
        {"Table t = {1, 1, 1, 2};", "repeated key in table aggregate"},
        {"Table t = { {1, 2, 3} };", "expected right parentesis in table aggregate"},
        {"class K { Int32 a; Int32 b; } K k = K{1};", "incorrect number of elements in aggregate of class \"K\", is 1, must be 2"},
        // The universal class holds no field: its elements would lie past the instance.
        {"Any a = Any{9, 9, 9};", "incorrect number of elements in aggregate of class \"Any\", is 3, must be 0"},
    });
    expect_output({{"Any a = Any{}; printf(\"ok\\n\");", "ok\n"}});
}

// Fixed arrays are checked against their length; dynamic ones grow; texts index their bytes.
TEST_F(VynAggregates, IndexesAreCheckedOrGrowTheirArray)
{
    expect_output({
        {"Int32[] g = {1}; g[4] = 9; printf(\"%d %d %d\\n\", g[4], g[0], g[2]);", "9 1 0\n"},
        {"CString c = \"cat\"; String s; s += \"dog\"; printf(\"%c%c\\n\", c[1], s[2]);", "ag\n"},
        {"array A3[3] of Int32; A3 a = {1, 2, 3}; #pragma chk_index(off)\nprintf(\"%d\\n\", a[2]);", "3\n"},
        {"Bit g[40]; void f(Int32 i) { g[i] = 1; printf(\"%d %d\\n\", g[i], g[i - 1]); } f(39);", "-1 0\n"},
        // Fixed-count elements at their own width, in bodies, at both ends of the array.
        {"UInt8 f8[5]; Int16 h[3]; Int32 w(Int32 i) { f8[i] = UInt8(i + 250); h[i % 3] = Int16(-i); return f8[i]; }"
         " w(0); w(4); printf(\"%d %d %d %d %d\\n\", f8[0], f8[4], f8[1], h[1], h[2]);",
         "250 254 0 -4 0\n"},
    });
    expect_report({
        {"array A3[3] of Int32; A3 a = {1, 2, 3}; a[3] = 0;", "array index (3) is more then maximum (2)"},
        {"array A3[3] of Int32; A3 a = {1, 2, 3}; a[-1] = 0;", "array index (-1) is negative"},
        {"UInt8 f8[5]; void w(Int32 i) { f8[i] = 1; } w(4); w(5);", "array index (5) is more then maximum (4)"},
        {"UInt8 f8[5]; Int32 r(Int32 i) { return f8[i]; } r(0); r(-1);", "array index (-1) is negative"},
        // Fixed bit arrays count bits: a bit past the last, read or written, in a body or not.
        {"Bit g[40]; void f() { g[1] = 1; printf(\"%d\\n\", g[333333]); } f();", "array index (333333) is more then maximum (39)"},
        {"Bit g[40]; Int32 i = 40; g[i] = 1;", "array index (40) is more then maximum (39)"},
        {"Bit g[40]; void f(Int32 i) { g[i] = 1; } f(39); f(-3);", "array index (-3) is negative"},
        {"Int32[] g = {1}; g[-2] = 0;", "array index (-2) is negative"},
        {"Int32[] g = {1}; g[] = 2;", "empty index for array \"g\""},
        // A number is no container: its element is not the number itself.
        {"Int32 x = 5[1];", "undefined array identifier \"5\""},
        {"void f() { Int32 x = 7[0]; } f();", "undefined array identifier \"7\""},
        {"Table tn; tn[1] = 2;", "table object is NULL"},
    });
}

// Texts key tables by their text, whatever object holds it.
TEST_F(VynAggregates, TablesKeyTextsByTheirText)
{
    expect_output({
        {"Int32[String] ts = {\"ab\", 5}; String s = \"a\"; s += \"b\"; ts[s] = 7; printf(\"%d %d\\n\", ts[s], ts[\"ab\"]);",
         "7 7\n"},
        {"Table t = {1, 10}; printf(\"%d %d\\n\", 1 in t, 2 in t);", "-1 0\n"},
        {"Int32[String] ts = new Int32[String]; ts[\"ab\"] = 5; String s = \"a\"; s += \"b\"; printf(\"%d\\n\", ts[s]);", "5\n"},
    });
}

// The Table methods as the start-up declares them, called through table objects.
TEST_F(VynAggregates, TableMethodsAreCalledThroughTheObject)
{
    const std::string methods =
        "extern Univ ::Table::find(private Univ key) new $TblFind;"
        "extern Bool ::Table::add(private Univ key,private strong Univ el) new $TblAdd;"
        "extern void ::Table::clear(void)new $CLR;"
        "extern UInt32 ::Table::n_els(void)new $TblNEls;";
    Run r = vyn(methods + "Table t = {1, 10}; printf(\"%d %d %d\\n\", t.add(1, 20), t.find(1), t.n_els()); "
                          "t.add(2, 30); printf(\"%d %d\\n\", t.n_els(), t.find(2)); t.clear(); printf(\"%d\\n\", t.n_els());");
    EXPECT_EQ(r.out, "0 10 1\n2 30\n0\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(VynAggregates, SetOperatorsMakeNewContainers)
{
    expect_output({
        {"Int32[] a = {1, 2.5, 3}; Int32[] b = {3, 1, 4}; Int32[] j = {0, 2}; Int32[] u = a or b; Int32[] i = a and b; "
         "Int32[] d = a diff b; Int32[] e = a del j; Int32 r = 3 in a;\n"
         "cout << a[1] << \" \" << u[0] << u[1] << u[2] << u[3] << \" \" << i[0] << i[1] << \" \" << d[0] << e[0] << \" \" << r << endl;",
         "2 1234 31 22 -1\n"},
        // The union of two fixed arrays has storage of its own for all six elements.
        {"array A3[3] of Int32; A3 x = {1, 2, 3}; A3 y = {4, 5, 6}; Int32[] u = x or y; printf(\"%d %d\\n\", u[3], u[5]);",
         "4 6\n"},
        {"Int64[] w = {5, 1099511627776}; printf(\"%d %d\\n\", 1099511627776 in w, 4 in w);", "-1 0\n"},
        {"printf(\"%d %d\\n\", 0x61 in \"cat\", 0x7A in \"cat\"); Int32[] n; printf(\"%d\\n\", 1 in n);", "-1 0\n0\n"},
        // A none array holds no elements, on either side.
        {"Int32[] n; Int32[] b = {3, 1, 3}; Int32[] u = n or b; Int32[] i = n and b; Int32[] d = n diff b; Int32[] e = n del b;"
         "printf(\"%d %d%d%d %d %d %d\\n\", u.size(), u[0], u[1], u[2], i.size(), d.size(), e.size());"
         "Int32[] v = b or n; Int32[] w = b diff n; Int32[] z = n or n; printf(\"%d %d %d\\n\", v.size(), w.size(), z.size());",
         "3 313 0 0 0\n3 3 0\n"},
        {"void f() { Int32[] n; Int32[] b = {2}; Int32[] u = n or b; printf(\"%d %d\\n\", u.size(), u[0]); } f();", "1 2\n"},
        // Texts are containers of bytes: the result is a text.
        {"String s = \"abc\"; s += \"b\"; String t = \"bx\"; String d = s diff t; String u = s or t; String i = s and t;"
         "Int32[] k = {0, 2}; String e = s del k; e += \"!\"; printf(\"[%s] [%s] [%s] [%s]\\n\", d, u, i, e);",
         "[ac] [abcbx] [b] [bb!]\n"},
        {"CString c = \"hello\"; CString d = c diff \"l\"; printf(\"[%s] %d [%s]\\n\", d, d.size(), c diff c);", "[heo] 3 []\n"},
    });
    expect_report({{"Int32[] a = {1}; Int32[] b = {2}; Int32[] s = a + b;", "Concatenation of arrays not supported yet"}});
}

TEST_F(VynAggregates, FileOperatorsWriteAndRead)
{
    expect_output({
        {"cout << 7 / 2 << \" \" << 2.5 << endl;", "3 2.500000\n"},
        {"cout << hex << 16 << dec << \" \" << 16 << endl;", "0x10 16\n"},
        {"cout << 1 << endl; cout << 2 << endl;", "1\n2\n"},
        {"String s; s += \"x\"; s << 5 << \" \" << hex << 255 << endl; printf(\"%s\", s);", "x5 0xff\n"},
    });
    expect_report({{"Int32[] a = {1}; cout << a << endl;", "write object \"a\" of type"}});
    write("in.txt", "41\n");
    write("t.txt", "Int32 k; cin >> k; cout << k + 1 << endl;");
    auto r = vyn_args("-e \"$(cat t.txt)\" < in.txt");
    EXPECT_EQ(r.out, "42\n");
}

}  // namespace
