// Calls of the runtime's printing words through the vyn host: output, reports and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using orvel::test::VynTextRun;

// Statements run after their declarations in several forms: at top level, in a body, in a body as
// debug code and in a body as release code.
class VynCalls : public VynTextRun {
protected:
    enum Forms { TOP = 1, BODY = 2, DEBUG = 4, RELEASE = 8 };
    struct Statements {
        const char* statements;
        const char* out;
    };
    // Each case's statements print exactly their output in each of the forms, in that order.
    void expect_output_in_forms(const std::string& decls, int forms, std::initializer_list<Statements> cases)
    {
        for (const Statements& c : cases) {
            const std::string body = "void t() { " + std::string(c.statements) + " } t();";
            if (forms & TOP) expect_output({{decls + c.statements, c.out}});
            if (forms & BODY) expect_output({{decls + body, c.out}});
            if (forms & DEBUG) expect_output({{"#pragma debug(on)\n" + decls + body, c.out}});
            if (forms & RELEASE) expect_output({{"#pragma release(on)\n" + decls + body, c.out}});
        }
    }
};

TEST_F(VynCalls, PrintWordsTakeAFormatAndItsArguments)
{
    expect_output({
        {"printf(\"%d\\n\", 7/2);", "3\n"},
        {"Int32 x = 5; printf(\"%d %d\\n\", x, x*2);", "5 10\n"},
        {"printf(\"none\\n\");", "none\n"},
        {"printf(\"%s|%x\\n\" \"ab\" 255);", "ab|ff\n"},
        {"printf(\"%d\\n\", 1); printf(\"%d\\n\", 2);", "1\n2\n"},
        {"Double d = 0.25; printf(\"%f|%g|%d\\n\", 2.5, d, 3);", "2.500000|0.25|3\n"},
    });
}

// Words without definition are called with a warning; their arguments are one expression.
TEST_F(VynCalls, WordsWithoutDefinitionAreCalledWithAWarning)
{
    Run r = vyn("printf(\"%d %d\\n\", mem_io_buf(0) == 0, errno() >= 0);");
    EXPECT_EQ(r.out, "warning W0001: call of function \"mem_io_buf(...)\" without definition in VYN\n-1 -1\n");
    EXPECT_EQ(r.status, 0);
    r = vyn("#pragma warn(0)\nprintf(\"%d\\n\", errno(5), 5);");
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    r = vyn("undefined_word(1, 2);");
    EXPECT_NE(r.out.find("undefined word \"undefined_word\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    r = vyn("printf(\"%d\\n\", errno(1 2);");
    EXPECT_NE(r.out.find("expected ')'"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -133\n");
}

// Values that cross to the native side: a Float passed to '...' arrives as a 4-byte float, a String
// made by formatting reads back as its text, a native routine without declaration gives its result.
TEST_F(VynCalls, ValuesCrossToNativeRoutinesIntact)
{
    expect_output({
        {"Float f = 1.5F; printf(\"%r %d %lf %f\\n\", f, 7, -2.25F, 0.5);", "1.500000 7 -2.250000 0.500000\n"},
        {"String s = str_printf(\"a%db\", 5); printf(\"%s|%s\\n\", s, str_printf(\"%s%d\", \"x\", 12));", "a5b|x12\n"},
        {"String t = \"abc\"; t += \"d\"; printf(\"%s\\n\", t);", "abcd\n"},
        {"#pragma warn(0)\nprintf(\"[%s] %d\\n\", time_str(61000), clock() < 100000);", "[time - 1 min 1 sec] -1\n"},
        {"UInt32 t = clock(); clock(); printf(\"%d\\n\", t < 100000);", "-1\n"},
        {"Int8 x = -3; Int16 w = -300; UInt8 u = 250; printf(\"%d %d %d\\n\", x, w, u);", "-3 -300 250\n"},
        {"void f() { Int8 x = -3; Int16 w = -300; printf(\"%d %d\\n\", x, w); } f();", "-3 -300\n"},
    });
}

// str_printf of a format and one number: every width and sign, narrow and unsigned values,
// parts before and after of each length, under the debug and release pragmas and in a loop of
// the same call; the String is a table key found again by its text, and is appended to.
TEST_F(VynCalls, StrPrintfOfOneNumberMakesItsText)
{
    const std::string each = "void show(String s) { printf(\"[%s]%d \", s, s.size()); }";
    expect_output({
        {each + " show(str_printf(\"k%d\", 0)); show(str_printf(\"%d\", -2147483647 - 1));"
                " show(str_printf(\"abcdefgh%dABCDEFGH\", 2147483647)); show(str_printf(\"abcdefghi%d.\", -5));"
                " show(str_printf(\"%d%%\", 7)); printf(\"\\n\");",
         "[k0]2 [-2147483648]11 [abcdefgh2147483647ABCDEFGH]26 [abcdefghi-5.]12 [7%]2 \n"},
        {each + " Int8 c = -3; Int16 w = -300; UInt32 u = 4000000000; show(str_printf(\"c%d\", c));"
                " show(str_printf(\"w%d\", w)); show(str_printf(\"u%d\", u)); show(str_printf(\"%x\", 255)); printf(\"\\n\");",
         "[c-3]3 [w-300]5 [u-294967296]11 [ff]2 \n"},
        {"String all = \"\"; for (Int i = -12; i < 1000000; i = i * -10 + 1) { String s = str_printf(\"<%d>\", i); all += s; }"
         " printf(\"%s\\n\", all);",
         "<-12><121><-1209><12091><-120909>\n"},
        {"#pragma debug(on)\nString s = str_printf(\"d%d\", -42); s += \"!\"; printf(\"%s\\n\", s);", "d-42!\n"},
        {"#pragma release(on)\nString s = str_printf(\"r%d\", -42); s += \"!\"; printf(\"%s\\n\", s);", "r-42!\n"},
        {"Int[String] t = new Int[String]; for (Int i = 0; i < 300; i++) { String k = str_printf(\"k%d\", i); t[k] = i; }"
         " String k = str_printf(\"k%d\", 299); k += \"x\"; Int s = 0; for (Int i = 0; i < 300; i++) { s += t[str_printf(\"k%d\", i)]; }"
         " printf(\"%d %d %d %s %d\\n\", t.size(), t[\"k17\"], s, k, k in t);",
         "300 17 44850 k299x 0\n"},
        {"String str_printf(CString f, Int v) { return \"mine\"; } printf(\"%s\\n\", str_printf(\"k%d\", 5));", "mine\n"},
    });
}

// Functions reached by address, by name and by exec.
TEST_F(VynCalls, FunctionsRunThroughAddressesAndExec)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"void hi(int a) { printf(\"hi %d\\n\", a); } FncPtr p = &hi; p(5); p(6);", "hi 5\nhi 6\n"},
        {"void hi() { printf(\"hi\\n\"); } exec hi; Univ p = &hi; exec p; printf(\"end\\n\");", "hi\nhi\nend\n"},
        {"int three() { return 3; } Int32 r = exec three; printf(\"%d\\n\", r + 1);", "4\n"},
        {"int k = 1; void f() { } printf(\"%s %s\\n\", nameof k, nameof f);", "k f\n"},
        {"exec \"printf(\\\"text\\\\n\\\");\"; printf(\"end\\n\");", "text\nend\n"},
        // A template instantiated when the call runs, once per argument list.
        {"template <class T> T fnc twice(T a) { return a + a; } Int32 r = exec template twice<Int32>(4);"
         " Double d = exec template twice<Double>(1.25); Int32 s = exec template twice<Int32>(r); printf(\"%d %g %d\\n\", r, d, s);",
         "8 2.5 16\n"},
        // As a statement the instance leaves what it leaves: nothing is dropped after a void one.
        {"template <class T> void fnc say(T a) { printf(\"say %d\\n\", a); } exec template say<Int32>(1);"
         " void f() { exec template say<Int32>(2); } f(); printf(\"end\\n\");",
         "say 1\nsay 2\nend\n"},
        // As a statement it leaves what the instance left: nothing for a void one, a value dropped.
        {"template <T> void fnc pr(T a) { printf(\"pr %d\\n\", a); } template <T> T fnc id(T a) { return a; }"
         " exec template pr<Int32>(1); exec template id<Int32>(2); void f() { exec template pr<Int32>(3);"
         " exec template id<Int32>(4); } f(); f(); printf(\"end\\n\");",
         "pr 1\npr 3\npr 3\nend\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
    Run r = vyn("int t(int a) { return a; } int t(float a) { return 1; } Univ p = &t;");
    EXPECT_NE(r.out.find("cannot take address of function 't', because of multiple definition of it:\n  Int32 t(Int32)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    r = vyn("suspend glob a glob b;");
    EXPECT_NE(r.out.find("second 'glob' in 'suspend'"), std::string::npos) << r.out;
}

// `&m` of a method named alone in its class's code takes its one definition there; with two
// definitions in the class the address is refused with the list of them.
TEST_F(VynCalls, AddressOfAMethodNamedInItsClass)
{
    Run r = vyn("class A { Int32 v; void f() { } void h() { Univ p = &f; printf(\"%d\\n\", p != NULL); } }; A a = new A(); a.h();");
    EXPECT_EQ(r.out, "-1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = vyn("class A { void f() { } void f(Int32 k) { } void h() { Univ p = &f; } }; printf(\"after\\n\");");
    EXPECT_NE(r.out.find("cannot take address of method 'A::f', because of multiple definition of it:\n  void A::f(void)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  void A::f(Int32)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// With a function type expected, `&f` of an overloaded function takes the definition that the
// type's signature fits best, in whatever order the definitions stand.
TEST_F(VynCalls, AnExpectedFunctionTypeChoosesTheDefinitionAddressed)
{
    const std::string types = "typedef Int32 fnc BinOp(Int32 a, Int32 b); typedef Double fnc DblOp(Double a, Double b); ";
    const std::string ints = "Int32 add(Int32 a, Int32 b) { return a + b; } ";
    const std::string doubles = "Double add(Double a, Double b) { return a * b; } ";
    const std::string use = "printf(\"%d %g\\n\", p(2, 3), q(2.5, 2.0));";
    expect_output({
        {types + ints + doubles + "BinOp p = &add; DblOp q = &add; " + use, "5 5\n"},
        {types + doubles + ints + "BinOp p = &add; DblOp q = &add; " + use, "5 5\n"},
        {types + ints + doubles + "BinOp p; DblOp q; p = &add; q = &add; " + use, "5 5\n"},
        {types + doubles + ints + "void f() { BinOp p = &add; DblOp q = &add; " + use + " } f();", "5 5\n"},
    });
}

// An enumeration constant is an argument of its enumeration's type, as a variable of that type is:
// both choose the same definition, and equal costs keep the earlier one (a constant's cost, with
// its const mismatch, was computed with more precision than the best cost kept, and went to the
// later definition).
TEST_F(VynCalls, EnumerationConstantsAndVariablesChooseAlike)
{
    const std::string decls = "enum Color { RED, GREEN, BLUE }; "
                              "void g(Bool b) { printf(\"Bool \"); } void g(UInt32 u) { printf(\"UInt32 \"); } "
                              "void h(UInt32 u) { printf(\"UInt32 \"); } void h(Bool b) { printf(\"Bool \"); } "
                              "void k(Int32 i) { printf(\"Int32 \"); } void k(UInt32 u) { printf(\"UInt32 \"); } "
                              "const Int32 N = 2; ";
    expect_output_in_forms(decls, TOP | BODY | DEBUG,
                           {
                               {"Color c = GREEN; g(GREEN); g(c); h(GREEN); h(c); k(GREEN); k(c); printf(\"\\n\");",
                                "Bool Bool UInt32 UInt32 UInt32 UInt32 \n"},
                               {"Int32 n = 2; g(N); g(n); h(N); h(n); printf(\"\\n\");", "Bool Bool UInt32 UInt32 \n"},
                           });
}

// Left-out parameters take their defaults, read at the call (calls and brackets in them too).
TEST_F(VynCalls, DefaultsAreReadAtTheCall)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"int d(int a, int b = 10) { return a + b; } printf(\"%d\\n\", d(1));", "11\n"},
        {"int g(int a) { return a * 3; } int h(int a, int b = g(2), int c = (1 + 1)) { return a + b + c; }"
         " printf(\"%d %d %d\\n\", h(1), h(1, 1), h(1, 1, 1));",
         "9 4 3\n"},
        {"int h(int a = 4) { return a; } int k(int a, int b) { return a + b; } printf(\"%d %d\\n\", h(), k(h(), h(1)));", "4 5\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// A call through an object takes the method its arguments fit best, the object's class before its
// bases (a derived class's method of the same parameters hides its base's), defaults filled.
TEST_F(VynCalls, MethodsAreChosenByTheirArgumentsNearestClassFirst)
{
    const char* classes =
        "class A { int k; int f(int a) { return 1; } int f(double a) { return 2; } int add(int a, int b = 10) { return a + b + k; } }; "
        "class B : A { int f(int a) { return 3; } }; A a = new A(); B b = new B(); a.k = 1; b.k = 2; ";
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"printf(\"%d %d\\n\", a.f(5), a.f(2.5));", "1 2\n"},
        {"printf(\"%d %d\\n\", b.f(5), b.f(2.5));", "3 2\n"},
        {"printf(\"%d %d %d\\n\", a.add(1), a.add(1, 2), b.add(5));", "12 4 17\n"},
        // Inside a method a method's name alone is called on the current object.
        {"class C : A { int g() { return add(1) + f(0); } }; C c = new C(); c.k = 3; printf(\"%d\\n\", c.g());", "15\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(std::string(classes) + c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
    Run r = vyn(std::string(classes) + "a.add();");
    // The method is named without its object parameter.
    EXPECT_NE(r.out.find("incorrect number of arguments in call of function \"Int32 A::add(Int32, Int32)\": is "),
              std::string::npos)
        << r.out;
}

// A method of a base found for a raw object of an extern class with several bases is called with
// the derived object as its 'this': the "multibased" warning says so.
TEST_F(VynCalls, BaseMethodsOfMultibasedExternClassesAreWarnedOf)
{
    const std::string classes = "class A { int a; void ma() {} } class B { int b; void mb() {} } "
                                "extern class C : A, B { int c; void mc() {} } raw C q; ";
    const std::string calls = "void h() { q.mb(); q.mc(); } class D : A, B { int d; } raw D r; void k() { r.mb(); }";
    expect_output({{classes + calls, ""}});
    Run r = vyn("#pragma warn(multibased)\n" + classes + calls);
    EXPECT_EQ(r.out, "warning W0001: method \"void B::mb(void)\" found in base class of multibased class, expected 'this' type "
                     "is \"B\", actual 'this' type \"C\" may be incorrect\n")
        << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST_F(VynCalls, BadArgumentListsAreReported)
{
    std::string many = "printf(\"%d\"";
    for (int i = 0; i < 32; ++i) many += ", 1";
    many += ");";
    const struct {
        std::string text;
        const char* out;
        const char* err;
    } cases[] = {
        {"printf(\"%d\\n\",, 2);", "missing argument in call of function \"printf\"", "result -144\n"},
        {"printf();", "incorrect number of arguments in call of function \"extern printf(const CString, ...)\": is 0, must be 2",
         "result -148\n"},
        {many, "too many arguments in call of function \"printf\" (at most 32)", "result -101\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

// A script function with '...' leaves one value wherever it is called: its rest arguments and
// their count are gone after the call, so calls of it nest in the arguments of other calls
// ('...' ones, Rest32 ones, printf and str_printf) at any depth, in a body as at top level.
TEST_F(VynCalls, CallsOfScriptFunctionsWithRestArgumentsNest)
{
    const std::string decls =
        "Int32 f(Int32 a, ...) { return a; } "
        "Int32 h(Int32 p, Int32 q) { return p * 10 + q; } "
        "Int32 r(Int32 a, Rest32 more) { return a * 10 + more.n_els(); } "
        "Double d(Double x, ...) { return x * 2.0; } "
        "Int64 w(Int32 a, ...) { Int64 v = a; return v * 3; } "
        "Int32 w9(Int64 v) { Int64 nine = 9; return v == nine; } "
        "void v(Int32 a, ...) { } "
        "Int32, Int32 fnc two(Int32 a, ...) { return a, a + 1; } "
        "class K { Int32 k; Int32 m(Int32 a, ...) { return a + k; } }; ";
    expect_output_in_forms(decls, TOP | BODY, {
        {"printf(\"%d %d\\n\", f(7), f(7, 8, 9));", "7 7\n"},
        {"printf(\"%d %d\\n\", f(7, 8, 9), f(7));", "7 7\n"},
        {"printf(\"%d %d\\n\", 1, f(7, 8));", "1 7\n"},
        {"printf(\"%d\\n\", h(1, f(7, 8, 9)));", "17\n"},
        // '...' calls inside '...' calls, three deep, both ways round.
        {"printf(\"%d %d\\n\", f(f(f(1, 2, 3), 4), f(f(5), 6)), f(2, f(3, f(4, 5)), 6));", "1 2\n"},
        {"printf(\"%d %d %d\\n\", r(f(9, 10), f(11)), r(1, f(2, 3), f(4)), f(r(5, 6, 7), r(8)));", "91 12 52\n"},
        {"printf(\"%s|\\n\", str_printf(\"%d-%d\", f(1, 2, 3), f(4)));", "1-4|\n"},
        // Results of two cells, none, several; a method.
        {"printf(\"%g %g %d\\n\", d(1.5), d(2.5, 1, 2, 3), f(4, d(3.0, 5), 6));", "3 5 4\n"},
        {"printf(\"%d %d %d\\n\", w9(w(3, 4, 5)), w9(w(3)), f(7, w(1, 2)));", "-1 -1 7\n"},
        {"v(1, 2, 3); v(4); printf(\"%d\\n\", f(5, 6));", "5\n"},
        {"printf(\"%d %d\\n\", h(two(7, 8, 9)), h(two(3)));", "78 34\n"},
        {"K o = new K(); o.k = 10; printf(\"%d %d\\n\", o.m(1, 2, 3), o.m(f(4, 5)));", "11 14\n"},
    });
}

// The function with '...' drops its rest arguments and their count itself, whichever way it is
// called: directly, through a pointer of its type, on an object typed or untyped, by exec and as
// a task's routine. Each text runs at top level, in a body (whose exit finds any cell left over)
// and as release code; 0, 1 and 3 rest arguments, results of none, one, two and 64-bit cells.
TEST_F(VynCalls, FunctionsWithRestArgumentsDropThemWhateverTheWayOfCalling)
{
    const std::string decls =
        "Int32 f(Int32 a, ...) { return a; } "
        "Int64 w(Int32 a, ...) { Int64 v = a; return v * 3; } "
        "Int32 w9(Int64 v) { Int64 nine = 9; return v == nine; } "
        "void v(Int32 a, ...) { } "
        "Int32, Int32 fnc two(Int32 a, ...) { return a, a + 1; } "
        "Int32 h(Int32 p, Int32 q) { return p * 10 + q; } "
        "Int32 z(...) { return 5; } "
        "Int32 job(Int32 a, ...) { printf(\"job %d\\n\", a); return a; } "
        // A body that starts with a guard, returning from a loop, raising an error.
        "Int32 g(Int32 n, ...) { if (n < 2) return n; return g(n - 1, 9) + g(n - 2); } "
        "Int32 r(Int32 n, ...) { for (Int32 i = 0; ; i++) { if (i == n) { if (n == 0) return 0; return n + r(n - 1, n, n); } } } "
        "Int32 e(Int32 a, ...) { if (a) throw 7; return a; } "
        "void c() { try { printf(\"%d\\n\", e(1, 2, 3)); } catch (int x) { printf(\"c %d\\n\", x); } } "
        "typedef Int32 fnc PF(Int32 a, ...); typedef Int64 fnc PW(Int32 a, ...); typedef void fnc PV(Int32 a, ...); "
        "PF pf = &f; PW pw = &w; PV pv = &v; FncPtr pz = &z; Univ uz = &z; FncPtr up = &f; FncPtr uv = &v; "
        "class K { Int32 k; Int32 m(Int32 a, ...) { return a + k; } Int64 mw(Int32 a, ...) { Int64 x = a; return x * 3; }"
        " void mv(Int32 a, ...) { k = a; } }; "
        "K o = new K(); o.k = 10; Univ u = o;\n";
    expect_output_in_forms(decls, TOP | BODY | RELEASE, {
        {"printf(\"%d %d %d|%d\\n\", f(7), f(7, 8), f(7, 8, 9, 10), h(f(1, 2, 3), f(4)));", "7 7 7|14\n"},
        {"printf(\"%d %d %d|%d\\n\", pf(7), pf(7, 8), pf(7, 8, 9, 10), h(pf(1, 2, 3), pf(4)));", "7 7 7|14\n"},
        {"pv(1, 2, 3); pv(4); printf(\"%d %d %d\\n\", w9(pw(3)), w9(pw(3, 4, 5, 6)), f(1, pw(2, 3)));", "-1 -1 1\n"},
        {"printf(\"%d %d %d\\n\", h(two(7, 8, 9)), h(two(3)), h(two(1, two(5, 6))));", "78 34 12\n"},
        {"printf(\"%d %d %d|%d\\n\", o.m(1), o.m(1, 2), o.m(1, 2, 3, 4), h(o.m(1, 2, 3), w9(o.mw(3, 4))));", "11 11 11|109\n"},
        {"printf(\"%d %d %d|%d\\n\", u.m(1), u.m(1, 2), u.m(1, 2, 3, 4), h(u.m(1, 2, 3), u.m(2)));", "11 11 11|122\n"},
        {"u.mv(4, 5, 6); printf(\"%d %d\\n\", o.k, h(u.mw(1, 2, 3), 5));", "4 35\n"},
        {"Int32 x = exec z; printf(\"%d %d %d\\n\", x, 1 + exec z, h(1, exec z));", "5 6 15\n"},
        // Run by exec through an untyped value: with cells of the caller under it.
        {"printf(\"%d %d %d\\n\", h(exec pz, 1), h(exec uz, 0), h(h(exec uz, 1), 2));", "51 50 512\n"},
        // Through an untyped pointer, with the fixed arguments only (the count 0 goes under them at run time).
        {"uv(3); printf(\"%d|%d|%d %d|%d\\n\", up(7), 1, 2, up(4), h(1, 2));", "7|1|2 4|12\n"},
        {"Task t = new Task(&job, 4, 5, 6); exec t; Task t2 = new Task(&job, 7); exec t2; printf(\"%d\\n\", f(8, 9));", "job 4\njob 7\n8\n"},
        {"printf(\"%d %d %d %d\\n\", g(6), g(6, 1, 2), r(3), h(r(3, 1), g(1, 2)));", "8 8 6 61\n"},
        {"c(); printf(\"%d %d\\n\", h(f(1, 2), 3), e(0, 1));", "c 7\n13 0\n"},
    });
    // An imbalance of the body of such a function is still reported, counting its own cells only.
    expect_report({
        {"Int32 b(Int32 a, ...) { push(a); return a; } void t() { printf(\"%d\\n\", b(1, 2, 3)); } t();",
         "return data stack has 1 element more than declared"},
        // Rest arguments through an untyped pointer: their layout is the typed call's; refused.
        {"Int32 f(Int32 a, ...) { return a; } FncPtr p = &f; printf(\"%d\\n\", p(7, 5));",
         "function f called through an untyped pointer with '...' arguments"},
        {"Int32 f(Int32 a, ...) { return a; } FncPtr p = &f; void t() { p(1, 2, 3); } t();",
         "function f called through an untyped pointer with '...' arguments"},
    });
}

// A function with a Rest32 or Rest64 parameter gets the arguments past its fixed ones as one
// array, in order, whichever way it is called: directly, through a pointer of its type, on an
// object typed or untyped, by exec and through an untyped pointer (without rest arguments: rest
// arguments through such a pointer are refused). At top level, in a body and as release code.
TEST_F(VynCalls, FunctionsWithRestArraysGetThemWhateverTheWayOfCalling)
{
    const std::string decls =
        "Int32 r(Int32 a, Rest32 more) { Int32 s = a * 100 + more.n_els();"
        " for (Int32 i = 0; i < more.n_els(); i++) { s = s * 10 + more[i]; } return s; } "
        "Int32 z(Rest32 more) { return 70 + more.n_els(); } "
        "Int32 q(Int32 a, Rest64 more) { return a * 10 + more.n_els(); } "
        "typedef Int32 fnc PR(Int32 a, Rest32 more); PR pr = &r; FncPtr pz = &z; Univ uz = &z; FncPtr up = &r; FncPtr uq = &q; "
        "class K { Int32 k; Int32 m(Int32 a, Rest32 more) { Int32 s = a * 100 + more.n_els() + k;"
        " for (Int32 i = 0; i < more.n_els(); i++) { s = s * 10 + more[i]; } return s; } }; "
        "K o = new K(); o.k = 1; Univ u = o;\n";
    expect_output_in_forms(decls, TOP | BODY | RELEASE, {
        {"printf(\"%d %d %d|%d %d %d\\n\", r(1), r(1, 2), r(1, 2, 3), pr(1), pr(1, 2), pr(1, 2, 3));", "100 1012 10223|100 1012 10223\n"},
        {"printf(\"%d %d %d|%d %d %d\\n\", o.m(1), o.m(1, 2), o.m(1, 2, 3), u.m(1), u.m(1, 2), u.m(1, 2, 3));",
         "101 1022 10323|101 1022 10323\n"},
        {"printf(\"%d %d %d %d\\n\", exec z, 1 + exec z, exec pz, r(exec uz, exec uz));", "70 71 70 70080\n"},
        {"printf(\"%d %d|%d|%d\\n\", up(1), uq(2), 5, up(3));", "100 20|5|300\n"},
    });
    expect_report({
        {decls + "printf(\"%d\\n\", up(1, 2));", "function r called through an untyped pointer with '...' arguments"},
        {decls + "void t() { uq(1, 2, 3); } t();", "function q called through an untyped pointer with '...' arguments"},
    });
}

// 64-bit values among the rest arguments are taken whole: a Rest64 element holds one, a Rest32
// (an array of words) two words of it, the low one first, between the other arguments.
TEST_F(VynCalls, RestArraysHoldSixtyFourBitArgumentsWhole)
{
    const std::string decls =
        "Int32 n32(Rest32 more) { return more.n_els(); } Int32 n64(Rest64 more) { return more.n_els(); } "
        "UInt32 w32(Int32 i, Rest32 more) { return more[i]; } "
        "Double h = 2.5; Int64 big = 3; big = big << 40;\n";
    expect_output_in_forms(decls, TOP | BODY | RELEASE, {
        {"printf(\"%d %d %d %d\\n\", n32(1, h, 3), n64(1, h, 3), n32(big), n64(big, 1.5));", "4 3 2 2\n"},
        {"printf(\"%x %x %x %x\\n\", w32(0, 7, h, 9), w32(1, 7, h, 9), w32(2, 7, h, 9), w32(3, 7, h, 9));", "7 0 40040000 9\n"},
        {"printf(\"%x %x\\n\", w32(0, big), w32(1, big));", "0 300\n"},
    });
}

// `new` runs a constructor with '...' as a call of such a function: the arguments past the fixed
// parameters go as they are, under their count, whatever their kinds, and the constructor drops
// them; with fewer arguments than fixed parameters another constructor is chosen. One with a
// Rest32 or Rest64 parameter gets them as a compiled call of such a function does: one array of
// 0, 1 or more elements in their order. Its own, one taken from a base by `using`, one called by
// name and `new` by a type's name; at top level, in a body, as debug and as release code, also
// inside the arguments of other calls.
TEST_F(VynCalls, ConstructorsWithRestArgumentsRunFromNew)
{
    const std::string decls =
        "Int32 f(Int32 a, ...) { return a; } "
        "class K { Int32 v; ctor(Int32 a, ...) { v = a; } ctor() { v = 9; } }; "
        "class W { Double d; ctor(Double x, ...) { d = x; } }; "
        "class Z { Int32 z; ctor(...) { z = 4; } }; "
        "class P { Int32 p; ctor(K k, ...) { p = k.v + 1; } }; "
        "class B { Int32 b; ctor(Int32 a, ...) { b = a; } }; "
        "class D : B { using B::ctor; Int32 e; }; "
        "class C { Int32 c; ctor(Int32 a, ...) { c = f(a, a, a) + f(1); } }; "
        "Int32 h(Int32 p, Int32 q) { return p * 10 + q; } "
        "Int32 kv(K k) { return k.v; } "
        // The rest array's count, then its elements as digits.
        "class R { Int32 v; ctor(Int32 a, Rest32 more) { v = a * 100 + more.n_els();"
        " for (Int32 i = 0; i < more.n_els(); i++) { v = v * 10 + more[i]; } } ctor() { v = 9; } }; "
        "class R0 { Int32 n; ctor(Rest32 more) { n = more.n_els(); } }; "
        "class Q { Int32 q; ctor(Int32 a, Rest64 more) { q = a * 10 + more.n_els();"
        " for (Int32 i = 0; i < more.n_els(); i++) { printf(\"<%llx>\", more[i]); } } }; "
        "class RB { Int32 b; ctor(Int32 a, Rest32 more) { b = a * 10 + more.n_els(); } }; "
        "class RD : RB { using RB::ctor; Int32 e; }; "
        "Int32 rs(Int32 a, Rest32 more) { return a * 10 + more.n_els(); } "
        "Int32 rv(R r) { return r.v; }\n";
    expect_output_in_forms(decls, TOP | BODY | DEBUG | RELEASE, {
        {"K a = new K(3); K b = new K(3, 4); K c = new K(3, 4, 5, 6); K d = new K(); printf(\"%d %d %d %d\\n\", a.v, b.v, c.v, d.v);",
         "3 3 3 9\n"},
        {"Int64 w = 5; K a = new K(1, w, 2.5, \"s\"); W b = new W(2.5, 7); W c = new W(3, 7, 2.5, w); W d = new W(1.5);"
         " printf(\"%d %g %g %g\\n\", a.v, b.d, c.d, d.d);",
         "1 2.5 3 1.5\n"},
        {"Z a = new Z(); Z b = new Z(2.5); Z c = new Z(1, \"s\", 2.5); P p = new P(new K(6), 5, 2.5); printf(\"%d %d %d %d\\n\", a.z, b.z, c.z, p.p);",
         "4 4 4 7\n"},
        {"D a = new D(5); D b = new D(5, 6, 7); C c = new C(2, 3); printf(\"%d %d %d\\n\", a.b, b.b, c.c);", "5 5 3\n"},
        {"K a = new K(1); a.ctor(3, 4, 5); Int32 x = a.v; a.ctor(6); printf(\"%d %d\\n\", x, a.v);", "3 6\n"},
        {"Univ a = new \"K\"(4, 5, 6); Univ b = new \"K\"(7); printf(\"%d %d\\n\", ((K)a).v, ((K)b).v);", "4 7\n"},
        {"printf(\"%d %d %d\\n\", h(1, kv(new K(3, 4, 5))), f(2, kv(new K(6, 7)), 8), h(kv(new K()), kv(new K(4))));", "13 2 94\n"},
        {"R a = new R(3); R b = new R(3, 4); R c = new R(3, 4, 5, 6); R d = new R(); printf(\"%d %d %d %d\\n\", a.v, b.v, c.v, d.v);",
         "300 3014 303456 9\n"},
        {"R0 a = new R0(); R0 b = new R0(7); R0 c = new R0(1, \"s\", 3); Q p = new Q(1); Q q = new Q(2, 5, -3);"
         " printf(\"|%d %d %d %d %d\\n\", a.n, b.n, c.n, p.q, q.q);",
         "<5><fffffffd>|0 1 3 10 22\n"},
        {"RD a = new RD(5); RD b = new RD(5, 6, 7); Univ u = new \"R\"(4, 5, 6); Univ w = new \"R\"(4);"
         " printf(\"%d %d %d %d\\n\", a.b, b.b, ((R)u).v, ((R)w).v);",
         "50 52 40256 400\n"},
        {"R a = new R(1); a.ctor(3, 4, 5); Int32 x = a.v; a.ctor(6); printf(\"%d %d\\n\", x, a.v);", "30245 600\n"},
        {"printf(\"%d %d %d\\n\", h(1, rv(new R(3, 4))), rs(rv(new R(2, 5)), rv(new R()), 8), f(rv(new R(1, 2, 3)), rs(4, 5)));",
         "3024 20152 10223\n"},
    });
}

// A method calls itself by its name alone before its body is done: with its body in its class or
// outside it, among its class's overloads by the arguments, in a class that hides its base's.
TEST_F(VynCalls, MethodsCallThemselvesByName)
{
    expect_output({
        {"class A { Int32 k; Int32 m(Int32 n) { if (n < 1) return k; return m(n - 1) + 1; } }; A a = new A(); a.k = 10; "
         "printf(\"%d\\n\", a.m(3));",
         "13\n"},
        {"class B { Int32 m(Double d) { return 100; } Int32 m(Int32 n) { if (n < 1) return 0; return m(n - 1) + 1; } }; "
         "B b = new B(); printf(\"%d %d\\n\", b.m(3), b.m(2.5));",
         "3 100\n"},
        {"class C { Int32 k; Int32 m(Int32 n); }; Int32 C::m(Int32 n) { if (n < 1) return k; return m(n - 1) + 2; } "
         "C c = new C(); c.k = 1; printf(\"%d\\n\", c.m(3));",
         "7\n"},
        {"class C { Int32 m(Int32 n) { return n; } }; class D : C { Int32 m(Int32 n) { if (n < 1) return 50; "
         "return m(n - 1) + 5; } }; D d = new D(); printf(\"%d\\n\", d.m(2));",
         "60\n"},
    });
}

// A call of the function being compiled is written as the word "^" (pr_pcode shows it), which
// compiles the call its name would; another definition of the name is called by its name.
TEST_F(VynCalls, AFunctionCallsItselfThroughTheRecursionWord)
{
    Run r = vyn("#pragma pr_pcode(on)\nInt32 f(Int32 n) { if (n < 1) return 0; return n + f(n - 1); }\n"
                "Int32 f(Double d) { return f(Int32(d)) * 2; }\n#pragma pr_pcode(off)\nprintf(\"%d %d\\n\", f(4), f(4.5));");
    EXPECT_NE(r.out.find("\n1 n -I_ ^ n +I_\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" f *I_\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n10 20\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    expect_output_in_forms("Int32 fib(Int32 n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } ", TOP | BODY | DEBUG | RELEASE,
                           {{"printf(\"%d\\n\", fib(15));", "610\n"}});
}

// A value assigned to a function's name is the argument of a call of it (a setter): converted to
// its parameter, the definition chosen by the value's type.
TEST_F(VynCalls, AssigningToAFunctionCallsIt)
{
    const std::string decls = "Int32 g = 0; void setg(Int32 v) { g = v * 2; } void setd(Double d) { printf(\"%.1f \", d); } "
                              "void s(Int32 v) { printf(\"i \"); } void s(Double v) { printf(\"d \"); } ";
    expect_output_in_forms(decls, TOP | BODY | RELEASE,
                           {
                               {"setg = 5; printf(\"%d\\n\", g);", "10\n"},
                               {"setg = 1 + g; setg = g * 3; printf(\"%d\\n\", g);", "12\n"},
                               {"setd = 3; s = 2; s = 2.5; printf(\"\\n\");", "3.0 i d \n"},
                           });
    expect_report({
        {"void h() { } h = 5;", "incorrect number of arguments in call of function \"void h(void)\": is 1, must be 0"},
        {"class A { }; void k(A a) { } k = 2.5;", "type of argument 1 in call of function \"void k(A)\": is \"Double\", must be \"A\""},
    });
}

// A call of several results as arguments: every value is converted to its own parameter's type,
// the further ones where they lie under the first (widened to two cells, made real). Outside a
// body a conversion that changes a further value's cells is refused, not passed wrong.
TEST_F(VynCalls, FurtherResultsAsArgumentsTakeTheirParametersTypes)
{
    const std::string defs =
        "Int32, Int32 fnc two() { return 1, 300; } "
        "Float, Int64, Int32 fnc three() { return 1.5, 5000000000, 7; } "
        "void show(Double x, Double y) { printf(\"%f %f|\", x, y); } "
        "void show3(Double x, Double y, Int64 z) { printf(\"%f %f %Ld|\", x, y, z); } "
        "void show4(Int32 x, Float y) { printf(\"%d %r|\", x, y); } "
        "void narrow(Int32 x, Int16 y) { printf(\"%d %d\\n\", x, y); } ";
    expect_output({
        {defs + "void g() { show(two()); show3(three()); show4(two()); narrow(two()); } g();",
         "1.000000 300.000000|1.500000 5000000000.000000 7|1 300.000000|1 300\n"},
        {defs + "narrow(two());", "1 300\n"},
    });
    expect_report({
        {defs + "show(two());",
         "argument 1 in call of function \"void show(Double, Double)\": the further results of a call of several results are "
         "converted only in a function body"},
    });
}

}  // namespace
