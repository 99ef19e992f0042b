// Functions through the vyn host: definitions and calls, parameter and local limits, prototypes,
// redefinition, forward references, headers, templates, catch functions and nested functions.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynFunctions = orvel::test::VynTextRun;

std::string list(const char* item, int n, const char* separator)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char piece[64];
        std::snprintf(piece, sizeof piece, item, i);
        if (i) s += separator;
        s += piece;
    }
    return s;
}

TEST_F(VynFunctions, DefinedFunctionsRunThroughTheirCalls)
{
    expect_output({
        {"int f(" + list("int a%d", 32, ", ") + ") { return a31; } printf(\"%d\\n\", f(" + list("%d", 32, ", ") + "));", "31\n"},
        {"int add(int a, int b) { int c; c = a + b; return c; } printf(\"%d\\n\", add(2, 3));", "5\n"},
        {"int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } printf(\"%d\\n\", fib(20));", "6765\n"},
        // 64-bit parameters take two cells; the slots after them still line up.
        {"Int64 w(Int32 a, Int64 b, Int32 c) { return b + c - a; } printf(\"%d\\n\", Int32(w(1, 10000000000, 2) - 10000000000));", "1\n"},
        {"Double h(Double x, Int32 k) { Double y; y = x * k; return y; } printf(\"%g\\n\", h(1.5, 3));", "4.5\n"},
        // Frames above the inline limit go through the runtime's frame word.
        {"int m(" + list("int a%d", 12, ", ") + ") { " + list("int l%d;", 10, " ") + " l9 = a11 + a0; return l9; } printf(\"%d\\n\", m(" +
             list("%d", 12, ", ") + "));",
         "11\n"},
        {"void say(int k) { printf(\"k%d\\n\", k); } say(4); say(5);", "k4\nk5\n"},
        // An operator defined by its sign leaves the sign an operator.
        {"int op % (Double a, Double b) { return 7; } printf(\"%d\\n\", 7 % 4);", "3\n"},
        {"int k(int a) { return a; } void u() { k(3); printf(\"u\\n\"); } u();", "u\n"},
        {"int p(int a); int p(int a) { return a * 2; } printf(\"%d\\n\", p(21));", "42\n"},
        {"int r() { return 1; } int t() { return r(); }\n#pragma can_redef(1)\nint r() { return 2; } printf(\"%d %d\\n\", t(), r());",
         "2 2\n"},
    });
}

// Each value of a return of several results is converted to its own result type, as the one value
// of a single result is: narrowed, widened, made a text; a call of several results among the values
// fills the results its cells cover. At top level and from a body.
TEST_F(VynFunctions, SeveralResultsTakeEachValueConverted)
{
    const std::string defs =
        "Float, Double fnc fd() { return 1.5, 2.5; } "
        "Int64, Double fnc a(Int32 x) { return x, x; } "
        "Double, Int64 fnc b(Int32 x) { Float f = 2.5; return f, x * 2; } "
        "Int32, Float, Int64 fnc c() { return 7.9, 3, 1; } "
        "String, Int32 fnc s() { return 12, 3; } "
        "Double, Double fnc two() { return 1, 2; } "
        "Double, Double, Float fnc lead() { return two(), 3; } "
        "Float, Double, Double fnc tail() { return 3, two(); } ";
    const std::string print = "printf(\"%r %f|%Ld %f|%f %Ld|%d %r %Ld|%s %d|%f %f %r|%r %f %f\\n\", fd(), a(4), b(5), c(), s(), lead(), tail());";
    const char* out = "1.500000 2.500000|4 4.000000|2.500000 10|7 3.000000 1|12 3|1.000000 2.000000 3.000000|3.000000 1.000000 2.000000\n";
    expect_output({
        {defs + print, out},
        {defs + "void g() { " + print + " } g();", out},
    });
    // A count of values other than the results' is still the exit's report.
    expect_report({
        {"Int32, Double fnc t() { return 1, 2, 3; } t();", "return data stack has 1 element more than declared"},
        {"Int32, Double, Float fnc t() { return 1, 2; } t();", "return data stack has 1 element less than declared"},
    });
}

// Locals named alone in the compiled text (fetches, updates, stores): block locals of every depth,
// one shadowing a frame local, 64-bit and double ones, and values kept in EAX across the stores.
TEST_F(VynFunctions, LocalsOfBlocksAndFramesKeepTheirValues)
{
    expect_output({
        {"int s() { int t = 0; for (int i = 0; i < 5; i++) { for (int j = i; j < 5; j += 2) { t += j; } } return t; } "
         "printf(\"%d\\n\", s());",
         "23\n"},
        {"int k() { int x = 1; { int x = 5; x = x * 3; if (x != 15) return -1; } return x; } printf(\"%d\\n\", k());", "1\n"},
        {"int c() { int a; int b; a = b = 7; { int d; d = a + b; a = d; } return a; } printf(\"%d\\n\", c());", "14\n"},
        {"Int64 w() { Int64 t = 0; for (int i = 0; i < 3; i++) { Int64 v = 4000000000; t += v; } return t; } "
         "printf(\"%d\\n\", Int32(w() / 1000000));",
         "12000\n"},
        {"Double d() { Double t = 0; for (int i = 1; i <= 3; i++) { Double h = i * 0.5; t += h; } return t; } "
         "printf(\"%g\\n\", d());",
         "3\n"},
        {"UInt32 u() { UInt32 m = 0; for (int i = 0; i < 4; i++) { UInt32 v; v = 0x80000000; m = m + (v >> i); } return m; } "
         "printf(\"%u\\n\", u());",
         "4026531840\n"},
    });
}

// Parameters and locals named like a global shadow it inside the body only: the global keeps its
// identifier and value, also when the token after the body is the name.
TEST_F(VynFunctions, FrameNamesShadowGlobalsOnlyInTheirBody)
{
    expect_output({
        {"int n = 5; int x() { int n = 1; n += 2; return n; } printf(\"%d %d\\n\", x(), n);", "3 5\n"},
        {"int n = 5; int x() { int n; n = 1; return n; } printf(\"%d %d\\n\", x(), n);", "1 5\n"},
        {"int n = 5; int f(int n) { return n; } printf(\"%d %d\\n\", f(1), n);", "1 5\n"},
        {"int n = 5; int f(int n) { return 2 * n; } n = 7; printf(\"%d %d\\n\", f(3), n);", "6 7\n"},
        {"int n = 5; int g() { int n; n = 1; return n; } n += g(); printf(\"%d\\n\", n);", "6\n"},
        {"int n = 5; int p(int n); n = 8; int p(int n) { return n + 1; } printf(\"%d %d\\n\", p(1), n);", "2 8\n"},
        {"int n = 5; int b() { { int n; n = 9; } return n; } printf(\"%d %d\\n\", b(), n);", "5 5\n"},
    });
}

// Every kind of local is found by its name beside a global of the same name, and the global again
// once the local is gone: parameters, frame locals, block locals and later declarations of a
// block, the hidden high cell of a 64-bit block local, a nested function's frame before the outer
// body goes on, and a method's locals beside `this`.
TEST_F(VynFunctions, LocalsOfEveryKindAreFoundBesideGlobalsOfTheirName)
{
    const std::string globals = "Int a = 100; Int b = 200; Int c = 300; Int d = 400; Int64 e = 500;\n";
    expect_output({
        {globals + "Int f(Int a) { Int b = a + 1; { Int c = b + 1; c++; Int d = c + 1; Int64 e = d; b = Int(e) + d; } "
                   "return a + b + c + d; }\n"
                   "printf(\"%d %d %d %d %d %d\\n\", f(1), a, b, c, d, Int(e));",
         "711 100 200 300 400 500\n"},
        {globals + "Int f(Int a) { Int inner(Int c) { Int d = c * 2; return d + 1; } Int b = a + 1; "
                   "{ Int64 e = 7; b += Int(e); } return a + b + inner(a) + c; }\n"
                   "printf(\"%d %d\\n\", f(1), Int(e));",
         "313 500\n"},
        {globals + "class P { Int v; Int get(Int a) { Int b = 1; { Int c = 2; b += c; } return this.v + a + b + c; } }\n"
                   "P p = new P(); p.v = 4; printf(\"%d %d\\n\", p.get(3), a);",
         "310 100\n"},
        {globals + "Int64 g(Int64 e) { Int64 d = e * 2; { Int64 c = d + e; d = c; } return d + c; }\n"
                   "printf(\"%d %d\\n\", Int(g(5)), d);",
         "315 400\n"},
    });
}

// Conditions of if, while and for in bodies that end in an integer compare branch on its flags:
// every signed, unsigned and equality compare, both ways, an empty branch, and a compare kept as
// a value.
TEST_F(VynFunctions, ComparesInConditionsBranchBothWays)
{
    const char* text =
        "void t(int k, int c) { if (c) printf(\"1\"); else printf(\"0\"); }\n"
        "void s(int a, int b) { if (a < b) t(1, 1); else t(1, 0); if (a <= b) t(1, 1); else t(1, 0);"
        " if (a > b) t(1, 1); else t(1, 0); if (a >= b) t(1, 1); else t(1, 0);"
        " if (a == b) t(1, 1); else t(1, 0); if (a != b) t(1, 1); else t(1, 0); printf(\" \"); }\n"
        "void u(UInt32 a, UInt32 b) { if (a < b) t(1, 1); else t(1, 0); if (a <= b) t(1, 1); else t(1, 0);"
        " if (a > b) t(1, 1); else t(1, 0); if (a >= b) t(1, 1); else t(1, 0); printf(\" \"); }\n"
        "int w(int m) { int k = 0; while (k < m) { k += 3; } for (int i = 10; i > 0; i -= 4) { k++; } if (k == 0) { } return k; }\n"
        "int v(int a, int b) { int f = a < b; if (f) return 7; return 8; }\n"
        "int x(int a, int b) { int n = 0; if (a < b && b < 10) { n += 1; } if (a > b || b == 3) { n += 10; }"
        " while (a < b && a != 5) { a++; } return n * 100 + a; }\n"
        "s(1, 2); s(2, 2); s(3, 2); s(-1, 1); u(1, 0xFFFFFFFF); u(0xFFFFFFFF, 1);"
        " printf(\"%d %d %d %d \", w(10), w(0), v(1, 2), v(2, 1));"
        " printf(\"%d %d %d %d\\n\", x(1, 2), x(3, 3), x(1, 20), x(4, 2));";
    Run r = vyn(text);
    EXPECT_EQ(r.out, "110001 010110 001101 110001 1100 0011 15 3 7 8 102 1003 5 1004\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(VynFunctions, HeadersAndFramesOutsideTheLimitsAreReported)
{
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"int f(" + list("int a%d", 33, ", ") + ") { return a31; }", "too many parameters in f, max is 32 32-bit words"},
        {"int f(" + list("Int64 a%d", 17, ", ") + ") { return 0; }", "too many parameters in f, max is 32 32-bit words"},
        {"int g(int a = 1, int b) { return a; }", "in g parameter 2 (\"b\") without initial value must be before parameters with initial value"},
        {"void h(Rest r, int a) { }", "in h parameter type 'Rest' must be last in parameters list"},
        {"void v(int a, void) { }", "in v 'void' cannot be an argument type, except for '(void)'"},
        {"int k(int a, int if) { return a; }", "in k parameter 2 expected identifier, found \"if\""},
        {"int k(int a, 5) { return a; }", "in k parameter 2 expected identifier, found \"5\""},
        {"int k(2.5) { return 0; }", "in k parameter 1 expected identifier, found \"2.5\""},
        {"void f() { " + list("int x%d;", 513, " ") + " }", "too many local variables in f max is 512 32-bit words"},
        {"void f(" + list("int p%d", 32, ", ") + ") { " + list("int y%d;", 300, " ") + " { " + list("int z%d;", 213, " ") + " } }",
         "too many parameters or local variables in f total max is 544 32-bit words"},
        {"void f() { int x; int x; }", "identifier \"x\" is already defined in f"},
        {"void f(int x) { int x; }", "identifier \"x\" is already defined in f"},
        {"void, int fnc w() { }", "incorrect token sequence \"void,\""},
        {"catch (int a, int b) { }", "'catch' cannot have 2 parameters (only one)"},
        {"int op + (int a, int b, int c) { return 0; }", "illegal number of formals for operator '+'\nis 3, must be 1 or 2"},
        {"int f(int a) int", "expected ';' or '{' after header of function 'f'"},
        {"int q(int a); void q(int a) { }", "q is redefined with different type of return value 1,\nold = Int32, new = Void"},
        {"int r() { return 1; } int r() { return 2; }", "function \"Int32 r(void)\" already has body"},
        {"#pragma saveable(on)\nvoid big() { int x; " + list("x += %d;", 3000, " ") + " }", "Body of saveable function \"void big(void)\" is too big"},
        {"template <class T> T fnc twice(T a) { return a + a; } template <class T> T fnc twice(T a) { return a; }",
         "template \"twice\" is already defined"},
        {"void o2() { printf(\"x\"); fnc bad() { } }", "nested functions not allowed"},
        {"<Int32> fnc nothere;", "template for \"nothere\" not found"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.text.substr(0, 120) << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.text.substr(0, 120);
    }
    // 512 local words and 32 parameter words are within the limits.
    Run r = vyn("int f(" + list("Int64 a%d", 16, ", ") + ") { " + list("int x%d;", 512, " ") + " return 7; } printf(\"%d\\n\", f(" +
                list("%d", 16, ", ") + "));");
    EXPECT_EQ(r.out, "7\n");
}

// A default value is the text up to the ',' or ')' of the list: brackets and quotes inside it nest,
// it is converted to its parameter's type and computed at each call.
TEST_F(VynFunctions, DefaultValuesTakeTheirWholeText)
{
    expect_output({
        {"int add(int a, int b) { return a + b; } int d(int a, int b = add(1, 2)) { return a * 10 + b; } "
         "printf(\"%d %d\\n\", d(4), d(4, 5));",
         "43 45\n"},
        {"int d(int a, int b = (1, 2)) { return b; } printf(\"%d\\n\", d(0));", "2\n"},
        {"String s(String a = \"x,)y\") { return a; } printf(\"%s\\n\", s());", "x,)y\n"},
        {"int d(int a, int b = (2 + 3) * 2, int c = 1) { return a + b + c; } printf(\"%d %d\\n\", d(1), d(1, 2));", "12 4\n"},
        {"int g = 5; int d(int a = g * 2) { return a; } printf(\"%d\\n\", d()); g = 7; printf(\"%d\\n\", d());", "10\n14\n"},
        {"double h(int a, double b = 10) { return a + b / 4; } printf(\"%g\\n\", h(1));", "3.5\n"},
    });
}

TEST_F(VynFunctions, UnusedLocalsAreReportedUnderWarn)
{
    Run r = vyn("#pragma warn(8192)\nint f(int a) { int u; int v; v = a; return v; } printf(\"%d\\n\", f(2));");
    EXPECT_NE(r.out.find("Unused variables in function 'Int32 f(Int32)':\n  u\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  v\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST_F(VynFunctions, EntryAndExitAreTracedWithPcode)
{
    Run r = vyn("#pragma pr_pcode(on)\nint add(int a, int b) { int c; c = a + b; return c; }\n#pragma pr_pcode(off)\nprintf(\"%d\\n\", add(2, 3));");
    EXPECT_NE(r.out.find("$FNC_ENTER add 2 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("$FNC_EXIT add\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "5\n");
}

// A stub stands for a declared function, and for a name called before its definition; calls
// compiled through a stub reach the body defined later, never the stub's trap.
TEST_F(VynFunctions, ForwardReferencesReachTheirLaterBody)
{
    Run r = vyn("void g(); void t() { g(); } t();");
    EXPECT_NE(r.out.find("undefined word \"g\" (unresolved forward reference)"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -109\n");
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"void t2() { h(); } void h() { printf(\"h\\n\"); } t2();", "h\n"},
        {"void g(); void t() { g(); g(); } void g() { printf(\"g\\n\"); } t();", "g\ng\n"},
        {"int v(int a); int w(int a) { return v(a) + 1; } int v(int a) { return a * 10; } printf(\"%d\\n\", w(4));", "41\n"},
        {"void a1() { b1(); } void c1() { b1(); } void b1() { printf(\"b\\n\"); } a1(); c1();", "b\nb\n"},
    };
    for (const auto& c : cases) {
        r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
    r = vyn("#pragma warn(128)\nvoid t() { later(); } void later() { } t(); printf(\"ok\\n\");");
    EXPECT_EQ(r.out, "warning W0001: forward reference to \"later\" without definition in \"void t(void)\"\nok\n");
}

// A type named as a value is no word a later definition could supply: a body reports it while it
// is compiled, as a statement outside bodies does when it runs, and never runs on.
TEST_F(VynFunctions, TypeNamedAsValueIsReportedWhenTheBodyIsCompiled)
{
    for (const char* text : {"void f() { Int32 + 1; } printf(\"on\\n\");", "void f() { printf(\"%d\\n\", -Int32); } printf(\"on\\n\");",
                             "void f() { Int32 x = Int32 + 2; } printf(\"on\\n\");", "printf(\"%d\\n\", Int32 + 1); printf(\"on\\n\");"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("error C0109: undefined word \"Int32\" (unresolved forward reference)"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("on\n"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.err, "result -109\n") << text;
    }
}

// A run-time error in a called function ends the run with its code; nothing after it runs.
TEST_F(VynFunctions, RunTimeErrorsInFunctionsEndTheRun)
{
    Run r = vyn("void f(int a) { int b; b = 7 / a; } f(0); printf(\"on\\n\");");
    EXPECT_NE(r.out.find("division by zero"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("on\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stack empty"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -71\n");
}

TEST_F(VynFunctions, TemplatesAreInstantiatedPerArgumentList)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"template <class T> T fnc twice(T a) { return a + a; } printf(\"%d %g\\n\", twice<int>(4), twice<double>(1.5));", "8 3\n"},
        // An instance made inside a call's arguments leaves the arguments before it as they were.
        {"template <class T> T fnc twice(T a) { return a + a; } printf(\"%d %d %d\\n\", 1, twice<int>(5), twice<int>(6));", "1 10 12\n"},
        {"template <class T> T fnc twice(T a) { return a + a; } twice<int>(4); Int32 x = twice<int>(9); printf(\"%d\\n\", x);", "18\n"},
        {"template <class A, class B> A fnc pick(A a, B b) { return a; } printf(\"%d\\n\", pick<Int32, Double>(3, 2.5));", "3\n"},
        // An instance made by a declaration is then chosen by plain calls.
        {"template <class T> T fnc twice(T a) { return a + a; } <Int32> fnc twice; printf(\"%d\\n\", twice(21));", "42\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// A catch function takes the reports, which are then not printed; the newest one is asked first.
TEST_F(VynFunctions, CatchFunctionsTakeReports)
{
    // The report of the folded division is taken; its value is 0.
    Run r = vyn("#pragma chk_zero(off)\ncatch (String e) { printf(\"caught\\n\"); } int z = 7 / 0; printf(\"on\\n\");");
    EXPECT_EQ(r.out, "caught\non\n");
    EXPECT_EQ(r.status, 0);
    // Without the pragma the folded division's report is offered once, and no division runs.
    r = vyn("catch (String e) { printf(\"caught\\n\"); } int z = 7 / 0; printf(\"on\\n\");");
    EXPECT_EQ(r.out, "caught\non\n");
    EXPECT_EQ(r.status, 0);
    r = vyn("catch (String e) { printf(\"first\\n\"); } catch (String e) { printf(\"second %d\\n\", e == \"\"); } int z = 7 / 0;");
    EXPECT_EQ(r.out.find("first"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("second"), std::string::npos) << r.out;
    // An error taken where the reading cannot move on is reported after a few, not forever.
    r = vyn("catch (String e) { printf(\"c\\n\"); } ) printf(\"never\\n\");");
    EXPECT_NE(r.out.find("unexpected ')'"), std::string::npos) << r.out.substr(0, 200);
    EXPECT_LT(r.out.size(), 400u);
    EXPECT_EQ(r.status, 1);
}

// A report goes to the newest catch function typed for texts (String or CString), however many
// untyped ones (no type, Univ) came after it; only without one does an untyped function take it,
// the one defined first.
TEST_F(VynFunctions, CatchFunctionsTypedForTheErrorComeFirst)
{
    const std::string error = "Int32 z = 7 / 0; printf(\"on\\n\");";
    const std::string untyped = "catch (Univ e) { printf(\"univ\\n\"); } ";
    expect_output({
        {"catch (String e) { printf(\"typed\\n\"); } " + untyped + error, "typed\non\n"},
        {untyped + "catch (String e) { printf(\"typed\\n\"); } " + error, "typed\non\n"},
        {"catch (CString e) { printf(\"c\\n\"); } catch (String e) { printf(\"s\\n\"); } " + untyped + error, "s\non\n"},
        {"catch (Int32 e) { printf(\"int\\n\"); } " + untyped + error, "univ\non\n"},
        {untyped + "catch (Univ e) { printf(\"second\\n\"); } " + error, "univ\non\n"},
        {"catch () { printf(\"none\\n\"); } " + untyped + error, "none\non\n"},
    });
}

// A definition finds its prototype when their parameters are alike: untyped, Univ and Any take
// any value, so one written with another of them is the same function.
TEST_F(VynFunctions, DefinitionsMatchTheirPrototypes)
{
    expect_output({
        {"void f(Univ a); void f(Any a) { printf(\"body\\n\"); } String s = \"q\"; f(s);", "body\n"},
        {"void f(Any a); void t(Univ b) { f(b); } void f(Univ a) { printf(\"body\\n\"); } t(1);", "body\n"},
    });
    expect_report({
        {"int f(Univ a); void f(Any a) { }", "f is redefined with different type of return value 1,\nold = Int32, new = Void"},
        {"void f(Any a) { } void f(Univ a) { }", "function \"void f(Any)\" already has body"},
    });
}

// A function may not take the name of a type or a variable of its level (a nested one: nor of its
// outer function's frame); a nested one hides an outer name in its body only.
TEST_F(VynFunctions, FunctionsTakeNoNameOfTheirLevel)
{
    expect_report({
        {"class K { int a; }; int K() { return 1; }", "redefinition of 'K' as function is not allowed"},
        {"typedef Int32 T; int T() { return 1; }", "redefinition of 'T' as function is not allowed"},
        {"typedef int fnc F(int a); int F(int a) { return a; }", "redefinition of 'F' as function is not allowed"},
        {"void o() { int y; int y() { return 1; } }", "redefinition of 'y' as function is not allowed"},
        {"void o(int y) { int y() { return 1; } }", "redefinition of 'y' as function is not allowed"},
    });
    expect_output({
        {"class K { int a; }; void o() { int K() { return 3; } printf(\"%d\\n\", K()); } o(); K k = new K(); k.a = 4;"
         " printf(\"%d\\n\", k.a);",
         "3\n4\n"},
        {"int x = 2; void o() { int x() { return 1; } printf(\"%d\\n\", x()); } o(); printf(\"%d\\n\", x);", "1\n2\n"},
    });
}

TEST_F(VynFunctions, NestedFunctionsBelongToTheirBody)
{
    Run r = vyn("void outer() { void inner() { printf(\"in\\n\"); } inner(); } outer();");
    EXPECT_EQ(r.out, "in\n");
    EXPECT_EQ(r.status, 0);
    r = vyn("void outer() { void inner() { printf(\"in\\n\"); } inner(); } outer(); inner();");
    EXPECT_NE(r.out.find("undefined word \"inner\""), std::string::npos) << r.out;
    r = vyn("int outer(int a) { int twice(int b) { return b * 2; } return twice(a) + 1; } printf(\"%d\\n\", outer(20));");
    EXPECT_EQ(r.out, "41\n");
}

}  // namespace

namespace {

using VynFrames = orvel::test::VynTextRun;

std::string locals(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "int l" + std::to_string(i) + "; ";
    return s;
}

// Frames built in place: parameters and locals after calls in recursion, 64-bit arguments, locals
// addressed by displacement and beyond it, functions without a frame's cells called inside blocks
// that are left by break, try/catch across several frames, the release form without the result
// check, and the debug form with the debugger's entry and exit words.
TEST_F(VynFrames, FramesKeepTheirCellsAcrossCalls)
{
    const std::string many = "int z(int a) { " + locals(40) + "l35 = a; l5 = 2; l31 = l35 * l5; l30 = l31 + 1; l7 = z2(l30); return l31 + l30 + l7; } ";
    expect_output({
        {"int s(int n) { int a; int b; if (n == 0) return 0; a = n * 2; b = s(n - 1); return a + b - n; } printf(\"%d\\n\", s(10));",
         "55\n"},
        {"Int64 acc(int n, Int64 t) { if (n == 0) return t; return acc(n - 1, t + n); } printf(\"%d\\n\", Int32(acc(100, 0)));", "5050\n"},
        {"int z2(int a) { int b; b = a; return b + 100; } " + many + "printf(\"%d\\n\", z(4));", "126\n"},
        {"int one() { return 1; } int w() { int t = 0; for (int i = 0; i < 10; i++) { int k = one(); t += k + i; if (i == 5) break; } "
         "return t; } printf(\"%d %d\\n\", w(), one());",
         "21 1\n"},
        {"int h(int a) { int q; q = 5; return q / a; } int mid(int a) { int r; r = h(a); return r + 1; } "
         "int t(int a) { int v = 3; try { v = mid(a); } catch (Int e) { printf(\"caught %d\\n\", e); } return v; } "
         "printf(\"%d\\n\", t(0)); printf(\"%d\\n\", t(5));",
         "caught -71\n3\n2\n"},
        {"#pragma release(on)\nint f(int a, int b) { int c; c = a - b; return c; } printf(\"%d\\n\", f(7, 2));", "5\n"},
        // A last return falls through to the exit; the others, and branches ending there, still reach it.
        {"int f(int a) { if (a) return 1; return 2; } int h(int a) { if (a > 0) { return 3; } else { return 4; } } "
         "void v(int a) { if (a) { printf(\"a\\n\"); return; } printf(\"b\\n\"); return; } "
         "int w(int a) { while (a > 10) { return a; } if (a == 5) return 6; return 7; } void u(int a) { if (a) { printf(\"u\\n\"); return; } } "
         "printf(\"%d %d %d %d\\n\", f(0), f(1), h(0), h(1)); v(0); v(1); u(1); u(0); printf(\"%d %d %d\\n\", w(11), w(5), w(1));",
         "2 1 4 3\nb\na\nu\n11 6 7\n"},
        // Updates, shifts, double and 64-bit words on locals above and below EBP, near and far.
        {"int s(int n) { int t = 0; Double d = 1.5; for (int i = 0; i < n; i++) { t += i; t <<= 1; t -= i; } d *= 2; "
         "return t + Int32(d); } printf(\"%d\\n\", s(10));",
         "1016\n"},
        {"Int64 v() { " + locals(36) + "Int64 w = 5; w += 4000000000; for (int i = 0; i < 2; i++) { Int64 u = w; u -= 1; w = u; } "
         "l33 = 3; l33 *= 7; return w + l33; } printf(\"%d\\n\", Int32(v() - 4000000000));",
         "24\n"},
        {"#option debug(on)\nint fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } int one() { return 1; } "
         "printf(\"%d %d\\n\", fib(15), one());",
         "610 1\n"},
    });
}

// An error inside a frame built in place names its function and its callers, also after a caught
// exception unwound through it; a task suspended inside such a frame resumes with its cells.
TEST_F(VynFrames, ErrorsAndSuspensionSeeTheFrames)
{
    Run r = vyn("int g(int a) { int b; b = 7 / a; return b; } int f(int x) { int y; y = g(x - 1); return y; } "
                "printf(\"%d\\n\", f(3)); f(1);");
    EXPECT_EQ(r.out, "3\nerror C0071: division by zero\nLast functions:\n  Int32 g(Int32)                          \n"
                     "  Int32 f(Int32)                          \n");
    EXPECT_EQ(r.err, "result -71\n");
    r = vyn("void bad(int a) { int c; c = 1 / a; } void t2() { try { bad(0); } catch (Int e) { printf(\"c\\n\"); } bad(0); } t2();");
    EXPECT_EQ(r.out, "c\nerror C0071: division by zero\nLast functions:\n  void bad(Int32)                         \n"
                     "  void t2(void)                           \n");
    expect_output({{"void inner(int a) { int b = a * 2; suspend; printf(\"%d\\n\", b + a); } "
                    "void job(int a) { inner(a); printf(\"job %d\\n\", a); } Task t = new Task(&job, 4); exec t; printf(\"mid\\n\"); exec t;",
                    "mid\n12\njob 4\n"}});
}

// Direct calls pass the top argument in EAX past the callee's load of it; calls compiled before a
// redefinition reach the new body, whether it has those entries (few cells) or not (more locals),
// with arguments and without.
TEST_F(VynFrames, DirectCallsFollowRedefinitions)
{
    const std::string nine = locals(9);
    expect_output({{"int r(int a) { return a + 1; } int q(int a, int b) { return a - b; } int t(int a) { return r(a * 2); } "
                    "int u(int x) { return q(x, 3) + q(10, x); } printf(\"%d %d\\n\", t(5), u(4));\n#pragma can_redef(1)\n"
                    "int r(int a) { return a + 2; } int q(int a, int b) { return b - a; } printf(\"%d %d\\n\", t(5), u(4)); "
                    "int r(int a) { " + nine + "l8 = a; return l8 + 3; } int q(int a, int b) { " + nine + "l8 = b; return a * 10 + l8; } "
                    "printf(\"%d %d\\n\", t(5), u(4)); int r(int a) { return a + 4; } printf(\"%d %d\\n\", t(5), r(1));",
                    "11 7\n12 -7\n13 147\n14 5\n"},
                   {"int z() { return 1; } int y() { return z() + 10; } printf(\"%d\\n\", y());\n#pragma can_redef(1)\n"
                    "int z() { return 2; } printf(\"%d\\n\", y()); int z() { " + nine + "l8 = 3; return l8; } printf(\"%d\\n\", y()); "
                    "int z() { return 4; } printf(\"%d %d\\n\", y(), z());",
                    "11\n12\n13\n14 4\n"}});
}

// Direct calls leave the top argument unpushed and keep the task in ESI from one call to the next:
// arguments computed, loaded from a global, results of calls and of && (its cell popped by the call
// site), two and three cells; far locals load ESI between calls (the next call loads the task again).
TEST_F(VynFrames, DirectCallsPassTheTopCellAndTheTask)
{
    expect_output({{"int g(int x) { return x + 1; } int f(int a) { " + locals(40) +
                        "l39 = g(a); l38 = g(l39 - 1); l37 = g(l38 * 2); return l37 + g(l39); } printf(\"%d\\n\", f(5)); "
                        "int h(int a, int b) { return a * 10 + b; } int k(int a, int b, int c) { return h(a, b) * 10 + c; } int gl = 3; "
                        "int m(int n) { int s = g(g(n)) + h(g(n), n - 1); s += k(n, gl, g(gl)) + g((n > 2) && (n < 9)); "
                        "return s + h(h(1, 2), g(h(3, 4))); } printf(\"%d %d %d\\n\", m(4), m(12), k(1, 2, 3));",
                    "20\n648 1545 123\n"}});
}

// Bodies that only compute and call framed functions test only the caller's saved words at their
// exit: called inside blocks (the saving entry), across a suspension in a callee, calling a function
// that returns an object (not plain), and under an error report naming them.
TEST_F(VynFrames, PlainBodiesGiveTheCallersWordsBack)
{
    expect_output({{"int leaf(int a) { return a * 2; } int mid(int a) { return leaf(a) + 1; } "
                    "int w() { int t = 0; for (int i = 0; i < 3; i++) { int k = mid(i); t += k; try { t += 10 / (i - 1); } "
                    "catch (Int e) { t += 100; } } return t; } printf(\"%d %d\\n\", w(), mid(5)); "
                    "void inner(int a) { suspend; printf(\"in %d\\n\", a); } void outer(int a) { inner(a * 2); } "
                    "void job(int a) { for (int i = 0; i < 2; i++) { int v = a + i; outer(v); printf(\"%d\\n\", v); } } "
                    "Task t = new Task(&job, 4); exec t; printf(\"mid\\n\"); exec t; printf(\"mid\\n\"); exec t;",
                    "109 11\nmid\nin 8\n4\nmid\nin 10\n5\n"},
                   // An object's return gives the caller an area, which the caller's end deletes (d2 before 6).
                   {"class E { Int v; void dtor() { printf(\"d%d \", v); } }\n"
                    "E f(Int n) { strong E e = new E(); e.v = n; return e; } Int h(Int n) { f(n); return n + 1; } "
                    "void g() { f(1); printf(\"g \"); } Int k(Int n) { return h(n) * 2; } g(); printf(\"%d \", k(2)); printf(\"end\\n\");",
                    "g d1 d2 6 end\n"}});
    Run r = vyn("int bad(int a) { return 5 / a; } int over(int a) { return bad(a) + 1; } void top() { { int q = 3; q = over(q - 3); } } top();");
    EXPECT_EQ(r.out, "error C0071: division by zero\nLast functions:\n  Int32 bad(Int32)                        \n"
                     "  Int32 over(Int32)                       \n  void top(void)                          \n");
}

// The exit of a framed body loads the task again unless its straight code keeps ESI: bodies that
// call nothing, that call after a straight run (a loop, a block), and callers in a try block and a
// loop block that get their task words back.
TEST_F(VynFrames, FramedExitsHaveTheTaskInEsi)
{
    const std::string defs = "int g(int a) { return a + 1; } "
                             "int quiet(int n) { int s = 0; for (int i = 0; i < n; i++) { s += i; } return s; } "
                             "int after(int n) { int s = 0; for (int i = 0; i < n; i++) { s += i; } s = g(s); return s; } "
                             "int inside(int n) { int s = n * 3; { int k = g(s); s += k; } return s; } ";
    expect_output({
        {defs + "printf(\"%d %d %d\\n\", quiet(5), after(5), inside(2));", "10 11 13\n"},
        {defs + "int t(int n) { int v = 0; try { v = quiet(n) + after(n) + inside(n); } catch (Int e) { v = -1; } return v; } "
                "int w(int n) { int s = 0; for (int i = 0; i < n; i++) { int k = quiet(i) + after(i) + inside(i); s += k; } return s; } "
                "printf(\"%d %d\\n\", t(4), w(3));",
         "38 26\n"},
    });
}

// Every jump inside a body lands on an instruction of the listing: a last return that falls through
// to the exit is taken back only when nothing else jumps to the end (here the if's false way does).
TEST_F(VynFrames, JumpsLandOnInstructionsWhenTheLastReturnFallsThrough)
{
    Run r = vyn("#pragma pr_asm(1)\nvoid u(int a) { if (a) { printf(\"u\\n\"); return; } } "
                "int f(int a) { if (a) return 1; return 2; } u(0); printf(\"%d\\n\", f(0));");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "2\n");
    std::set<std::string> starts;
    std::vector<std::string> targets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 10 || line[8] != ' ') continue;
        starts.insert(line.substr(0, 8));
        std::size_t local = line.size() > 6 && line.compare(line.size() - 6, 6, " local") == 0 ? line.size() - 6 : std::string::npos;
        std::size_t h = line.rfind("h ", local);
        if (local != std::string::npos && line.find("call") == std::string::npos && h != std::string::npos && h >= 8)
            targets.push_back(line.substr(h - 8, 8));
    }
    EXPECT_GE(targets.size(), 3u) << r.out;
    for (const std::string& t : targets) EXPECT_TRUE(starts.count(t)) << t << "\n" << r.out;
}

// The exit of a frame built in place checks the declared results: more or fewer cells are reported
// with the difference (no results, one result, arguments and locals between).
TEST_F(VynFrames, ResultCellsAreCheckedAtTheExit)
{
    expect_report({
        {"void h(int a) { return a; } h(5); printf(\"on\\n\");", "error C0110: return data stack has 1 element more than declared.\n"},
        {"int g(int a, int b) { int c; if (a) return; return b; } printf(\"%d\\n\", g(0, 4)); printf(\"%d\\n\", g(1, 4));",
         "4\nerror C0110: return data stack has 1 element less than declared.\n"},
    });
}

// An inline function has no frame: its arguments (one to five and more cells) are dropped at its
// start and it returns with RET, leaving its results.
TEST_F(VynFrames, InlineFunctionsDropTheirArgumentsAndReturn)
{
    expect_output({
        {"inline void d5(int a, int b, int c, int d, int e) { } inline void d4(int a, int b, int c, int d) { } "
         "inline void d3(int a, int b, int c) { } inline void d2(int a, Int64 b) { } inline void d1(int a) { } inline int k() { return 5; } "
         "int g(int x) { d5(1, 2, 3, 4, 5); d4(1, 2, 3, 4); d3(1, 2, 3); d2(1, 2); d1(9); return x + k(); } "
         "printf(\"%d\\n\", g(3)); d3(1, 2, 3); printf(\"%d\\n\", k() + k());",
         "8\n10\n"},
        {"#option debug(on)\ninline int k() { return 5; } int g(int x) { return x + k(); } printf(\"%d\\n\", g(2));", "7\n"},
    });
    Run r = vyn("#pragma pr_asm(1)\ninline int k() { return 5; }");
    EXPECT_NE(r.out.find("ret"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("$FNC_EXIT"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("esi"), std::string::npos) << r.out;
}

// Without a frame an inline body cannot reach parameters or locals of its own: naming one, or
// declaring one (also in an inner block, a loop head, a catch argument, a switch's selector), is
// refused; bodies without them run, try regions with catch(...) included.
TEST_F(VynFrames, InlineBodiesRefuseParametersAndLocals)
{
    expect_report({
        {"inline int f(int a) { return a + 1; } printf(\"%d\\n\", f(4));", "error C0101: parameter \"a\" cannot be used in inline function f\n"},
        {"inline void f(int a) { a = 2; }", "parameter \"a\" cannot be used in inline function f"},
        {"class A { int v; inline int get() { return v; } }", "parameter \"this\" cannot be used in inline function get"},
        {"class A { inline A me() { return this; } }", "parameter \"this\" cannot be used in inline function me"},
        {"inline int g() { int k; k = 3; return k; }", "local variable \"k\" cannot be declared in inline function g"},
        {"inline int g() { int k = 3; return k; }", "local variable \"k\" cannot be declared in inline function g"},
        {"inline void h() { printf(\"x\"); { int k = 3; } }", "local variable \"k\" cannot be declared in inline function h"},
        {"inline void h() { for (int i = 0; i < 2; i++) { } }", "local variable \"i\" cannot be declared in inline function h"},
        {"inline void h() { try { throw 4; } catch (Int e) { } }", "local variable \"e\" cannot be declared in inline function h"},
        {"inline void s() { switch (3) { case 1: printf(\"1\"); } }", "statement needs a local variable, which inline function s cannot have"},
    });
    expect_output({
        {"inline void h() { try { throw 4; } catch (...) { printf(\"c\\n\"); } } h(); printf(\"ok\\n\");", "c\nok\n"},
        {"inline int r() { try { return 5; } catch (...) { } return 6; } int g(int x) { return x + r(); } printf(\"%d\\n\", g(1) + r());", "11\n"},
        {"int n = 2; inline void up() { n = n + 1; } up(); up(); printf(\"%d\\n\", n);", "4\n"},
    });
}

// A function pointer is declared as a local like any other typed name: first locals, later
// declarations, inner blocks.
TEST_F(VynFunctions, FunctionPointerLocalsHoldAddresses)
{
    expect_output({
        {"int job() { return 5; } void f() { FncPtr p = &job; printf(\"%d\\n\", p()); } f();", "5\n"},
        {"int job() { return 5; } void f() { FncPtr p; p = &job; printf(\"%d\\n\", p()); } f();", "5\n"},
        {"int job() { return 5; } void f() { printf(\"a\\n\"); FncPtr p = &job; printf(\"%d\\n\", p()); } f();", "a\n5\n"},
        {"int job() { return 5; } int two() { return 2; } "
         "void f() { for (int i = 0; i < 2; i++) { FncPtr p = &job; if (i) p = &two; printf(\"%d\\n\", p()); } } f();",
         "5\n2\n"},
    });
}

// Framed methods called from inside blocks (their callers' words saved and put back), from a body
// without blocks and from a try whose callee faults: the callers' block cells, results and errors
// stay as they are.
TEST_F(VynFrames, FramedCalleesGiveTheirCallersWordsBack)
{
    static const char* const kClass = "class C { Int32 n; void add(Int32 k) { n += k; } Int32 get() { return n; } }\n";
    expect_output({
        {std::string(kClass) +
             "Int32 outer(C c) { Int32 t = 0; for (Int32 i = 0; i < 4; i++) { Int32 u = i * 10; { Int32 w = u + 1; c.add(w);"
             " t += w + c.get(); } t += u; } return t; }\n"
             "Int32 flat(C c) { c.add(100); return c.get(); }\n"
             "C c = new C; Int32 o = outer(c); Int32 f = flat(c); printf(\"%d %d %d\\n\", o, f, c.n);\n"
             "Int32 guarded(C c) { Int32 v = 5; for (Int32 i = 0; i < 2; i++) { try { C d = c; if (i == 1) d = NULL; d.add(1);"
             " v += 10; } catch (Int e) { printf(\"caught %d\\n\", e); v += 100; } } return v; }\n"
             "Int32 g = guarded(c); printf(\"%d %d\\n\", g, c.n);",
         "234 164 164\ncaught -69\n115 165\n"},
    });
    Run r = vyn(std::string(kClass) + "void late(C c, Int32 z) { for (Int32 i = 0; i < 3; i++) { c.add(i); Int32 q = 6 / z; } } late(new C, 0);");
    EXPECT_EQ(r.out, "error C0071: division by zero\nLast functions:\n  void late(C, Int32)                     \n");
    EXPECT_EQ(r.err, "result -71\n");
}

// Leaves answered by the test at the entries (a parameter or a constant, one or two parameters),
// the body's own copy of the test jumped over: called from loops, recursion and top level, as
// checked and as release code.
TEST_F(VynFrames, GuardedLeavesAnswerAtEveryEntry)
{
    static const char* const kLeaves =
        "Int32 fib(Int32 n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
        "Int32 fact(Int32 n) { if (n == 0) return 1; return n * fact(n - 1); }\n"
        "Int32 pw(Int32 b, Int32 e) { if (e <= 0) return 1; return b * pw(b, e - 1); }\n"
        "Int32 s = 0; for (Int32 i = 0; i < 12; i++) { s += fib(i) + fact(i % 6) + pw(3, i % 5); }\n"
        "printf(\"%d %d %d %d %d\\n\", fib(20), fact(10), pw(2, 10), s, fib(1));";
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        expect_output({{std::string(mode) + kLeaves, "6765 3628800 1024 786 1\n"}});
    }
}

}  // namespace
