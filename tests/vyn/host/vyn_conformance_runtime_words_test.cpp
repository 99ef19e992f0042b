// Runtime words checked through scripts: strings, arrays and tables passed where the universal
// class is expected, joined texts stored into Strings, element counts of empty aggregates,
// push_back's refusals, the error state of text reads at the end of a file, compound assignments
// of whole arrays, text writes of narrow signed values, constructor arguments converted to their
// parameters' types, functions of namespaces in reports, the whole path of nested namespaces.
#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace orvel::test {
namespace {

class VynConformanceRuntimeWords : public VynTextRun {};

// An `Any` parameter or variable takes arrays, Strings and tables as they are; other classes still
// refuse them.
TEST_F(VynConformanceRuntimeWords, UniversalClassTakesArraysStringsAndTables)
{
    expect_output({
        {"Int32[4] a = {0,0,10,10}; Int32[4] b = {5,5,10,10}; Int32[4] c = {20,20,1,1};"
         "printf(\"%d %d\\n\", reg_in_reg(a, b), reg_in_reg(a, c));",
         "-1 0\n"},
        {"Int32[4] r; Int32[4] a = {0,0,10,10}; Int32[4] b = {5,6,10,10}; Int32 f = reg_overlap(r, a, b);"
         "printf(\"%d %d %d %d %d\\n\", f, r[0], r[1], r[2], r[3]);",
         "-1 5 6 5 4\n"},
        {"void f(Any x) { printf(\"f \"); } Int32[2] a; f(a); String s = \"x\"; f(s); Table t = {1, 2}; f(t);"
         "printf(\"\\n\");",
         "f f f \n"},
        {"Int32[] a = {1}; Any x = a; void g() { Int32[2] b; Any y; y = b; printf(\"ok\\n\"); } g();", "ok\n"},
    });
    expect_report({
        {"class A { Int32 v; }; A x; Int32[4] a; x = a;", "cannot assign value of type \"Int32[]\" to variable of type \"A\""},
        {"class A { Int32 v; }; void f(A x) {} Int32[4] a; f(a);", "type of argument 1 in call of function"},
    });
}

// A C string joined with a number or a text is a new String; stored into a String variable it
// keeps its characters, at top level and in a function.
TEST_F(VynConformanceRuntimeWords, JoinedTextsStoreIntoStrings)
{
    expect_output({
        {"#pragma warn(off)\nString d = \"n=\" + 5; printf(\"%s %d\\n\", d, d.size());", "n=5 3\n"},
        {"CString a = \"n=\"; String e = a + \"q\"; e += \"r\"; printf(\"%s %d\\n\", e, e.size());", "n=qr 4\n"},
        {"#pragma warn(off)\nvoid f() { String d; d = \"x\" + 12; printf(\"%s\\n\", d); } f();", "x12\n"},
        {"printf(\"%s\\n\", str_from_c(\"a\" + \"b\"));", "ab\n"},
    });
}

// The element count of a none array, String or list (the empty list literal) is 0.
TEST_F(VynConformanceRuntimeWords, EmptyAggregatesCountNoElements)
{
    expect_output({
        {"Int32[] h; String s; List e = {}; printf(\"%d %d %d %d\\n\", h.size(), s.size(), e.n_els(), e.length());",
         "0 0 0 0\n"},
        {"void f() { Int32[] h; printf(\"%d\\n\", h.n_els()); } f();", "0\n"},
        {"Table t; printf(\"%d\\n\", t.size());", "0\n"},
    });
}

// `defined` is true of the names of classes and namespaces too, not of undeclared names.
TEST_F(VynConformanceRuntimeWords, DefinedCoversDeclaredClassesAndNamespaces)
{
    expect_output({
        {"class A { Int32 v; }; namespace N { Int32 q; } printf(\"%d %d %d\\n\", defined A, defined N, defined B);",
         "-1 -1 0\n"},
        {"class A { Int32 v; }; void f() { printf(\"%d %d\\n\", defined A, defined f); } f();", "-1 -1\n"},
    });
}

// push_back refuses what is not a dynamic array, naming the type of the value it was given.
TEST_F(VynConformanceRuntimeWords, PushBackNamesTheTypeItRefuses)
{
    expect_report({
        {"Int32[3] f = {1,2,3}; f.push_back(4);", "'push_back' is defined only for dynamic arrays"},
        {"String s = \"ab\"; s.push_back(4);", "incorrect type \"CString\" in function 'push_back'"},
        {"String s = \"ab\"; s += \"c\"; s.push_back(4);", "incorrect type \"String\" in function 'push_back'"},
    });
}

// A number read that runs into the end of the file leaves the end-of-file error, not a bad number.
TEST_F(VynConformanceRuntimeWords, NumberReadsAtTheEndKeepTheEndOfFile)
{
    write("e.txt", "7\n");
    write("f.txt", "x\n");
    expect_output({
        {"using io; TextFile h = fopen(\"e.txt\", \"r\"); Int32 z; h >> z; printf(\"%d %d\\n\", z, h.ferrno());"
         "h >> z; Int32 e = h.ferrno(); printf(\"%d %d %d\\n\", z, e, h.ferrno());",
         "7 0\n7 -1 0\n"},
        {"using io; TextFile h = fopen(\"e.txt\", \"r\"); Double d; h >> d; h >> d; printf(\"%f %d\\n\", d, h.ferrno());",
         "7.000000 -1\n"},
        {"using io; TextFile h = fopen(\"f.txt\", \"r\"); Int32 z = 3; h >> z; printf(\"%d %d\\n\", z, h.ferrno());",
         "3 -4\n"},
    });
}

// Compound assignment of a whole array in a function reports the missing concatenation, which a
// try block catches, as at top level; an element's compound assignment is unchanged.
TEST_F(VynConformanceRuntimeWords, ArrayConcatenationReportsInFunctions)
{
    expect_output({
        {"void f() { Int32[] a = {1,2}; Int32[] b = {3}; try { a += b; } catch (CString s) { printf(\"caught %s\\n\", s); } } f();",
         "caught Concatenation of arrays not supported yet\n"},
        {"void f() { Int32[] a = {1,2}; Int32 i = 0; a[i] += 5; printf(\"%d\\n\", a[0]); } f();", "6\n"},
    });
    expect_report({
        {"void f() { Int32[] a = {1,2}; a += {3}; } f();", "Concatenation of arrays not supported yet"},
    });
}

// Signed bytes and half-words written as text keep their sign, to files and Strings alike;
// unsigned ones and binary writes are unchanged.
TEST_F(VynConformanceRuntimeWords, TextWritesKeepTheSignOfNarrowValues)
{
    expect_output({
        {"Int8 c = -3; Int16 h = -4; UInt8 b = 250; UInt16 w = 65000; Char ch = -1; String q = \"\";"
         "q << c << \" \" << h << \" \" << b << \" \" << w << \" \" << ch; printf(\"[%s]\\n\", q); cout << c << \" \" << h << endl;",
         "[-3 -4 250 65000 -1]\n-3 -4\n"},
        {"void f() { Int8 c = -3; String q = \"\"; q << c << hex << \" \" << c; printf(\"[%s]\\n\", q); } f();",
         "[-3 0xfffffffd]\n"},
        {"using io; BinFile b = fopen(\"i8.bin\", \"wb\"); Int8 c = -3; b << c; fclose(b); BinFile r = fopen(\"i8.bin\", \"rb\");"
         "Int8 d; r >> d; printf(\"%d %d\\n\", d, r.ftell());",
         "-3 1\n"},
    });
}

// `new` converts each argument to its constructor's parameter type as a call does: numbers to and
// from texts, Strings to CStrings; a double given to a String no longer leaves a cell too many.
TEST_F(VynConformanceRuntimeWords, ConstructorArgumentsConvertToTheirParameterTypes)
{
    expect_output({
        {"class D { ctor(String s) { printf(\"[%s]\\n\", s); } }; D d = new D(4); d = new D(1.5); d = new D(\"ab\");"
         "UInt32 u = 4000000000; d = new D(u); Int64 w = -5; d = new D(w); Int8 c = -3; d = new D(c);",
         "[4]\n[1.500000]\n[ab]\n[4000000000]\n[-5]\n[-3]\n"},
        {"class D { ctor(CString s) { printf(\"[%s]\\n\", s); } }; D d = new D(12); String q = \"zz\"; d = new D(q);",
         "[12]\n[zz]\n"},
        {"class D { ctor(Int32 i) { printf(\"[%d]\\n\", i); } }; D d = new D(\"12\"); String s = \"0x10\"; d = new D(s);",
         "[12]\n[16]\n"},
        {"class D { ctor(Int8 i) { printf(\"[%d]\\n\", i); } }; D d = new D(\"300\");", "[44]\n"},
        {"class D { ctor(Double x) { printf(\"[%f]\\n\", x); } }; D d = new D(\"1.5\");", "[1.500000]\n"},
        {"class D { ctor(Int64 x) { printf(\"[%I64d]\\n\", x); } }; D d = new D(\"-9\");", "[-9]\n"},
        {"class D { ctor(Float x, String s) { printf(\"[%f %s]\\n\", Double(x), s); } }; D d = new D(\"2.5\", 3);",
         "[2.500000 3]\n"},
    });
    expect_report({
        {"class D { ctor(Int32 i) { } }; D d = new D(\"x1\");", "bad number"},
    });
}

// A copy (":=") of an array or an instance goes only into an object of its own kind: another is
// refused as an assignment between the two types.
TEST_F(VynConformanceRuntimeWords, CopiesGoOnlyIntoAnObjectOfTheirKind)
{
    const std::string c = "class C { Int32 v; }; C c = new C; c.v = 5; Int32[] a = {1, 2}; ";
    expect_report({
        {c + "Any x = a; c := x;", "cannot assign value of type \"Int32[]\" to variable of type \"C\""},
        {c + "Any x = c; a := x;", "cannot assign value of type \"C\" to variable of type \"Int32[]\""},
    });
    expect_output({
        {c + "Int32[] b; Any x = a; b := x; printf(\"%d %d\\n\", b.size(), b[1]);", "2 2\n"},
    });
}

// A text converted to a function type names a function with its whole qualification, nested
// namespaces and the global "::" included; a name of no function gives none.
TEST_F(VynConformanceRuntimeWords, TextsNameQualifiedFunctions)
{
    const std::string k = "#pragma warn(off)\ntypedef int fnc BinOp(int a, int b); int add(int a, int b) { return a + b; }"
                          "namespace N { int h(int a, int b) { return a - b; } namespace M { int h(int a, int b) { return a * b; } } } ";
    expect_output({
        {k + "BinOp p = \"add\"; BinOp q = \"N::h\"; BinOp r = \"N::M::h\"; BinOp g = \"::add\";"
             "printf(\"%d %d %d %d\\n\", p(5, 3), q(5, 3), r(5, 3), g(1, 1));",
         "8 2 15 2\n"},
        {k + "String s = \"N::M::h\"; FncPtr f = s; BinOp r = BinOp(f); BinOp n = \"M::h\"; printf(\"%d %d\\n\", r(2, 4), n == NULL);",
         "8 -1\n"},
    });
}

// Spreading an array whose cells do not fit on the data stack is its overflow, which a try block
// catches; the program goes on.
TEST_F(VynConformanceRuntimeWords, SpreadingTooLargeAnArrayIsADataStackOverflow)
{
    const std::string k = "Int32[] a = {1, 2, 3}; a[999999] = 5; Int32 s(Int32 x, Int32 y) { return x * 10 + y; } ";
    expect_report({{k + "printf(\"%d\\n\", s(^^a));", "data stack overflow"}});
    expect_output({
        {k + "void f() { try { s(^^a); } catch (Int32 e) { printf(\"caught %d\\n\", e); } } f(); Int32[] b = {1, 2};"
             "printf(\"%d\\n\", s(^^b));",
         "caught -254\n12\n"},
    });
}

// A function of a namespace names its namespace once, nested ones from the outermost.
TEST_F(VynConformanceRuntimeWords, NamespaceFunctionsNameTheirNamespaceOnce)
{
    expect_report({
        {"namespace N { void h(Int32 a) { } } N::h();", "function \"void N::h(Int32)\": is 0, must be 1"},
        {"namespace N { namespace M { Int32 h(Int32 a) { return a; } } } N::M::h();",
         "function \"Int32 N::M::h(Int32)\": is 0, must be 1"},
        {"namespace N { class C { void m(void) { } }; } N::C c = new N::C(); c.m(1);",
         "function \"void N::C::m(void)\": is 1, must be 0"},
        {"namespace N { void h(Int32 a) { Int32 z = 1 / a; } } N::h(0);", "Last functions:\n  void N::h(Int32) "},
    });
}

// Classes, methods and variables of a namespace inside another name the whole path, as the
// script writes it.
TEST_F(VynConformanceRuntimeWords, NestedNamespacesNameTheirWholePath)
{
    expect_report({
        {"namespace N { namespace M { class C { void m(C c) { } }; } } N::M::C c = new N::M::C(); c.m();",
         "function \"void N::M::C::m(N::M::C)\": is 0, must be 1"},
        {"namespace N { namespace M { Int32 v; Float v; } }",
         "redefinition of global variable 'Int32 N::M::v' with different type 'Float'"},
        {"namespace N { namespace M { class C { Int32 a; }; } } void f(N::M::C c) { } f(1, 2);",
         "function \"void f(N::M::C)\": is 2, must be 1"},
    });
}

}  // namespace
}  // namespace orvel::test
