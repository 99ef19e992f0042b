// Conformance of scripts run through the vyn host: statement forms, messages and broken or
// oversized input, each compared with the exact output and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformance = orvel::test::VynTextRun;

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The case values of a compiled switch are compared with the value stored in the switch's hidden
// local (slot -1): a variable as the case value, and a switch without a value (compared with true).
TEST_F(VynConformance, SwitchInBodiesComparesEveryCaseValue)
{
    expect_output({
        {"void f(int x) { switch { case x > 2: printf(\"big \"); break; default: printf(\"small \"); } } f(5); f(1); printf(\"\\n\");",
         "big small \n"},
        {"void f(int x) { int y = x; switch (7) { case y: printf(\"seven \"); break; default: printf(\"other \"); } } f(7); f(2); printf(\"\\n\");",
         "seven other \n"},
        {"int g = 2; void f() { switch (7) { case g: printf(\"seven \"); break; default: printf(\"other \"); } } f(); g = 7; f(); printf(\"\\n\");",
         "other seven \n"},
        {"void f(int x) { switch (1) { case x: printf(\"one \"); break; default: printf(\"other \"); } } f(1); f(2); printf(\"\\n\");",
         "one other \n"},
        {"void f(int x) { switch (x) { case 1: case 2: printf(\"12 \"); case 3: printf(\"3 \"); break; case 4: printf(\"4 \"); } } f(1); f(3); f(4); f(9); printf(\"\\n\");",
         "12 3 3 4 \n"},
    });
}

// A switch compares its value and each case value as numbers of one type: narrow integers widened
// by their sign (a Char as its code, as character literals give it), a case value converted to the
// type of a wider or real switch value (two cells for Int64 and Double) or, under a value of no
// such type, to one cell. Each text runs in a function body and at top level.
TEST_F(VynConformance, SwitchComparesCaseValuesInTheTypeOfItsValue)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"Int8 v = -3; switch (v) { case 3: printf(\"3\"); break; case -3: printf(\"m3\"); break; default: printf(\"other\"); }", "m3"},
        {"Int16 v = -300; switch (v) { case -300: printf(\"m300\"); break; default: printf(\"other\"); }", "m300"},
        {"Char c = 0xE9; switch (c) { case '\xE9': printf(\"code\"); break; default: printf(\"other\"); }", "code"},
        {"Bool8 b = true; switch { case b: printf(\"true\"); break; default: printf(\"other\"); }", "true"},
        {"Int8 c = -3; Int32 x = -3; switch (x) { case c: printf(\"c\"); break; default: printf(\"other\"); }", "c"},
        {"Int64 v = -1; switch (v) { case 5: printf(\"5\"); break; case -1: printf(\"m1\"); break; default: printf(\"other\"); }", "m1"},
        {"Int64 v = 5; v = v << 32; switch (v) { case 5: case 0: printf(\"low\"); break; default: printf(\"wide\"); }", "wide"},
        {"Double v = 2.0; switch (v) { case 1.5: printf(\"a\"); break; case 2: printf(\"two\"); break; default: printf(\"other\"); }", "two"},
        {"Float v = 1.5; switch (v) { case 1.5: printf(\"half\"); break; default: printf(\"other\"); }", "half"},
        {"Univ64 w = 3; switch (w) { case 3: printf(\"3\"); break; default: printf(\"other\"); }", "3"},
        {"Univ u = 3; Int64 c = 3; switch (u) { case c: printf(\"3\"); break; default: printf(\"other\"); }", "3"},
        {"UInt32 u = 0xFFFFFFFF; switch (u) { case -1: printf(\"all\"); break; default: printf(\"other\"); }", "all"},
    };
    for (const auto& c : cases) {
        std::string body = c.text;
        for (const std::string& text : {"void f() { " + body + " } f(); printf(\"\\n\");", body + " printf(\"\\n\");"}) {
            Run r = vyn(text);
            EXPECT_EQ(r.out, std::string(c.out) + "\n") << text;
            EXPECT_EQ(r.status, 0) << text;
        }
    }
    // A case value that cannot take the compared type is refused as the conversion refuses it.
    expect_report({
        {"void f() { Univ64 w = 3; Int32 i = 3; switch (i) { case w: printf(\"w\"); } } f();",
         "cannot convert type from 'Univ64' to 'Int32'"},
        {"Univ64 w = 3; Int32 i = 3; switch (i) { case w: printf(\"w\"); }", "cannot convert type from 'Univ64' to 'Int32'"},
    });
    // A String case value under an Int64 switch value is converted as an assignment converts it
    // (with its warning), so the compare takes both of its cells.
    std::string body = "Int64 v = 1; String s = \"1\"; switch (v) { case s: printf(\"s\"); break; default: printf(\"d\"); }";
    for (const std::string& text : {"void f() { " + body + " } f(); printf(\"\\n\");", body + " printf(\"\\n\");"}) {
        Run r = vyn(text);
        EXPECT_TRUE(r.out.ends_with("s\n")) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << text;
    }
}

// << on a String variable that holds a literal's C string or nothing writes into a String object of
// its own (the literal stays as it was): globals, locals, parameters, block locals and fields.
TEST_F(VynConformance, StringWritesStartFromLiteralsAndEmptyVariables)
{
    expect_output({
        {"String s = \"a\"; s << 5 << \" \" << -3 << endl; printf(\"%s\", s);", "a5 -3\n"},
        {"String s; s << hex << 255 << \" \" << dec << 10 << \" \" << true; printf(\"%s\\n\", s);", "0xff 10 true\n"},
        {"String s = \"lit\"; String t = \"lit\"; s << 1; printf(\"%s %s\\n\", s, t);", "lit1 lit\n"},
        {"void f(String p) { String s = \"x\"; String t; { String b = \"y\"; b << 2; s << b; } t << 1; p << 5; printf(\"%s %s %s\\n\", s, t, p); } f(\"q\");",
         "xy2 1 q5\n"},
        {"class C { String m; void w() { m << 3; } }; C c = new C(); c.w(); c.m << 7; printf(\"%s\\n\", c.m);", "37\n"},
    });
}

// Before `in` a for head needs a variable: anything else is "expected lvalue", in bodies and at top
// level; an undeclared name in a classic head is "undefined variable".
TEST_F(VynConformance, ForHeadsNeedAVariableBeforeIn)
{
    expect_report({
        {"void f() { for (3 in 1 .. 3) { } } f();", "error C0101: expected lvalue in \"for\" statement"},
        {"void f() { int k; for (k + 1 in 1 .. 3) { } } f();", "error C0101: expected lvalue in \"for\" statement"},
        {"for (3 in 1 .. 3) { }", "error C0101: expected lvalue in \"for\" statement"},
        {"void f() { for (j; j < 2; j++) { } } f();", "error C0101: undefined variable \"j\" in \"for\" statement"},
    });
    expect_output({{"for (j in 1 .. 3) { printf(\"%d\", j); } void f() { for (k in 2 .. 3) { printf(\"%d\", k); } } f(); printf(\"\\n\");", "12323\n"}});
}

// A List value takes the methods the built-in List class declares, as arrays take Array's.
TEST_F(VynConformance, ListsTakeTheListMethods)
{
    expect_output({
        {"List l = [1, 2, 3]; printf(\"%d %d %d\\n\", l.size(), l.length(), l.n_els());", "3 3 3\n"},
        {"void f() { List l = [4, 5]; printf(\"%d\\n\", l.size()); } f();", "2\n"},
    });
}

// A template function called with more or fewer template arguments than it has formals reports
// the count, as a macro does.
TEST_F(VynConformance, TemplateCallsCountTheirArguments)
{
    const std::string id = "template <class T> T fnc id(T a) { return a; } ";
    const std::string f2 = "template <class A, class B> A fnc f2(A a, B b) { return a; } ";
    expect_report({
        {(id + "printf(\"%d\\n\", id<Int32, Int32>(3));").c_str(), "incorrect number of macro or template arguments, is 2, must be 1"},
        {(f2 + "printf(\"%d\\n\", f2<Int32>(3, 4));").c_str(), "incorrect number of macro or template arguments, is 1, must be 2"},
    });
    expect_output({{(f2 + id + "printf(\"%d %g\\n\", f2<Int32, Double>(3, 4.5), id<Double>(2.5));").c_str(), "3 2.5\n"}});
}

// Messages name a script method without its implicit object: "(void)" when it has no other parameter.
TEST_F(VynConformance, MessagesPrintMethodsWithoutTheirObject)
{
    expect_report({
        {"class A { int get() { return 1; } }; A a = new A(); a.get(5);",
         "incorrect number of arguments in call of function \"Int32 A::get(void)\": is 1, must be 0"},
        {"class A { int add(int k) { return k; } }; A a = new A(); a.add();",
         "incorrect number of arguments in call of function \"Int32 A::add(Int32)\": is 0, must be 1"},
    });
}

// `return void;` in a function whose result is Void returns no value.
TEST_F(VynConformance, ReturnVoidInAVoidFunction)
{
    expect_output({{"void f(int k) { if (k) return void; printf(\"zero \"); } f(1); f(0); printf(\"ok\\n\");", "zero ok\n"}});
}

// A global declared without an initial value starts as 0 (objects and strings as none), whatever
// its size.
TEST_F(VynConformance, GlobalsWithoutInitialValueStartAtZero)
{
    expect_output({
        {"int a; UInt8 c; Int64 l; double d; float f; printf(\"%d %d %Ld %f %f\\n\", a, c, l, d, f);", "0 0 0 0.000000 0.000000\n"},
        {"String s; CString z; class A { int x; }; A o; printf(\"[%s] [%s] %d\\n\", s, z, o == NULL);", "[NULL] [NULL] -1\n"},
        {"int a, b; a += 2; b++; printf(\"%d %d\\n\", a, b);", "2 1\n"},
        // A global renamed by `new` shares the other global's value.
        {"glob first : Int32; glob second : Int32 new first; first = 5; printf(\"%d \", second); second = 7; printf(\"%d\\n\", first);",
         "5 7\n"},
    });
}

// Each declarator of a global declaration list has its own brackets: the first one's array type is
// not the later ones'.
TEST_F(VynConformance, GlobalDeclaratorsHaveTheirOwnBrackets)
{
    expect_output({
        {"int a[] = {1}, b = 2; printf(\"%d %d\\n\", a[0], b);", "1 2\n"},
        {"int a = 1, b[] = {2}; printf(\"%d %d\\n\", a, b[0]);", "1 2\n"},
        {"int a[2], b[3], c; UInt8 f[10], g; printf(\"%d %d %d %d %d\\n\", a.size(), b.size(), c, f.size(), g);", "2 3 0 10 0\n"},
        {"int a[] = {1, 2, 3}, b[] = {4, 5}; printf(\"%d %d\\n\", a[2], b[1]);", "3 5\n"},
    });
}

// A class field of a fixed-count array type (either declaration form) holds an array of its own in
// every object, inherited fields and objects made in a function included; a bad index reports as
// for a global array.
TEST_F(VynConformance, FixedCountArrayFieldsHoldTheirOwnArray)
{
    expect_output({
        {"class C { int a[3]; }; C c = new C(); c.a[0] = 4; c.a[2] = 6; printf(\"%d %d %d %d\\n\", c.a[0], c.a[1], c.a[2], c.a.size());",
         "4 0 6 3\n"},
        {"class C { Int32[3] a; }; C c = new C(); c.a[0] = 4; c.a[2] = 6; printf(\"%d %d %d %d\\n\", c.a[0], c.a[1], c.a[2], c.a.size());",
         "4 0 6 3\n"},
        {"class C { Int32[2] a; int b[2]; }; C c = new C(); C d = new C(); c.a[1] = 5; c.b[0] = 6; d.a[1] = 7;"
         " printf(\"%d %d %d %d\\n\", c.a[1], c.b[0], d.a[1], d.b[0]); delete c; printf(\"%d\\n\", d.a[1]);",
         "5 6 7 0\n7\n"},
        {"class B { Int32[2] a; }; class D : B { int b[2]; }; D d = new D(); D e = new D(); d.a[1] = 5; d.b[0] = 6;"
         " printf(\"%d %d %d %d\\n\", d.a[1], d.b[0], e.a[1], e.b[0]); delete d; delete e;",
         "5 6 0 0\n"},
        {"class C { int a[3]; void s(int i, int v) { a[i] = v; } int g(int i) { return a[i]; } };"
         " void f() { C c = new C(); printf(\"%d \", c.g(2)); c.s(2, 8); printf(\"%d \", c.g(2)); } f(); f(); printf(\"\\n\");",
         "0 8 0 8 \n"},
        {"class C { String[2] s; }; C c = new C(); c.s[1] = \"x\"; printf(\"%s\\n\", c.s[1]); delete c;", "x\n"},
    });
    expect_report({
        {"class C { int a[3]; }; C c = new C(); c.a[3] = 1;", "error C0101: array index (3) is more then maximum (2)"},
        {"class C { Int32[3] a; }; C c = new C(); printf(\"%d\\n\", c.a[-1]);", "error C0101: array index (-1) is negative"},
        {"int a[3]; a[3] = 1;", "error C0101: array index (3) is more then maximum (2)"},
    });
}

// At top level, break and continue with the label written before an enclosing loop (break also a
// switch) leave or continue that loop, passing through the inner loops, switches and blocks.
TEST_F(VynConformance, TopLevelBreakAndContinueNameTheirLoop)
{
    expect_output({
        {"int i = 0; outer: while (i < 3) { i++; { int x = 1; loop { break outer; } } printf(\"no\"); } printf(\"%d\\n\", i);", "1\n"},
        {"outer: for (int i = 0; i < 3; i++) { for (int j = 0; j < 3; j++) { if (j == 1) continue outer; printf(\"%d%d \", i, j); } } printf(\"\\n\");",
         "00 10 20 \n"},
        {"int i = 0; outer: loop { i++; switch (i) { case 2: break outer; default: printf(\"%d \", i); } } printf(\"out %d\\n\", i);", "1 out 2\n"},
        {"sw: switch (1) { case 1: loop { break sw; } printf(\"no\"); } printf(\"ok\\n\");", "ok\n"},
        {"int n = 0; outer: for (int i = 0; i < 3; i++) { inner: for (int j = 0; j < 3; j++) { loop { if (j == 1) continue inner; "
         "if (i == 2) break outer; n++; break; } } } printf(\"%d\\n\", n);",
         "4\n"},
    });
    expect_report({
        {"loop { break nosuch; }", "error C0120: label \"nosuch\" not found"},
        {"sw: switch (1) { case 1: loop { continue sw; } }", "error C0120: label \"sw\" not found"},
    });
}

// A compiled `loop` statement resolves only its own jumps: the condition of an enclosing while or
// for, and a goto over the loop, keep their targets (the while looped forever, the goto landed
// after the loop).
TEST_F(VynConformance, CompiledLoopLeavesOuterJumpsAlone)
{
    expect_output({
        {"void f() { int j = 0; while (j < 3) { j++; loop { break; } } printf(\"%d\\n\", j); } f();", "3\n"},
        {"void f() { goto L; loop { break; } printf(\"skipped\\n\"); L: printf(\"L\\n\"); } f();", "L\n"},
        {"void f() { int n = 0; outer: for (int i = 0; i < 3; i++) { inner: for (int j = 0; j < 3; j++) { loop { if (j == 1) "
         "continue inner; if (i == 2) break outer; n++; break; } } } printf(\"%d\\n\", n); } f();",
         "4\n"},
    });
}

// The remainder words leave the remainder on the stack, not in EAX: a condition or a value taken
// straight after `%` tested the quotient.
TEST_F(VynConformance, RemainderConditionsTestTheRemainder)
{
    expect_output({
        {"void f() { int i = 0; loop { i++; if (i > 4) break; if (i % 2) printf(\"o\"); printf(\"%d\", i); } printf(\"\\n\"); } f();", "o12o34\n"},
        {"void f() { UInt32 u = 7; int i = 7; if (u % 2) printf(\"u\"); if (i % 7) printf(\"bad\"); printf(\"\\n\"); } f();", "u\n"},
        {"int s = 0; for (int i = 0; i < 10; i++) { if (i % 3) s += i; } printf(\"%d\\n\", s);", "27\n"},
    });
}

// A postfix increment of a local used as a value gives the old value (it fetched through the
// value as if it were an address: NULL pointer).
TEST_F(VynConformance, PostfixIncrementsOfLocalsGiveTheOldValue)
{
    expect_output({
        {"void f() { int a = 3; int w = a++; int z = ++a; int y = a--; printf(\"%d %d %d %d\\n\", w, z, y, a); } f();", "3 5 5 4\n"},
        {"void f(int p) { if (p++) printf(\"T\"); printf(\"%d \", p); { int b = 1; int c = b++; printf(\"%d %d\\n\", b, c); } } f(7);", "T8 2 1\n"},
        {"void f() { double d = 1.5; double e = d++; Int64 l = 5; Int64 m = l--; printf(\"%g %g %Ld %Ld\\n\", e, d, m, l); } f();",
         "1.5 2.5 5 4\n"},
    });
}

// A function's first local declaration may give several declarators initial values (the first
// one a literal or a name).
TEST_F(VynConformance, FirstLocalsTakeSeveralInitialValues)
{
    expect_output({
        {"void f() { int a = 3, b = 4; printf(\"%d %d\\n\", a, b); } f();", "3 4\n"},
        {"void f(int n) { int a = n, b = a + n, c; String s = \"x\", t = \"y\"; printf(\"%d %d %d %s %s\\n\", a, b, c, s, t); } f(5);",
         "5 10 0 x y\n"},
    });
}

// A body that starts with a call of a static method ("A::s();") runs it: the head ends the
// locals instead of being read as a method declaration.
TEST_F(VynConformance, ABodyMayStartWithAStaticMethodCall)
{
    expect_output({
        {"class A { int x; static void s() { printf(\"s \"); } static int t(int k) { return k * 2; } }; "
         "void f() { A::s(); A::t(1); int q = A::t(4); printf(\"%d\\n\", q); } f();",
         "s 8\n"},
    });
}

// An error a native routine raises inside a function body is reported once and ends the run
// (exit status 1); a try block in the body takes it instead.
TEST_F(VynConformance, NativeErrorsInBodiesStopTheRun)
{
    const char* stops[] = {
        "String g() { return \"r\"; } void f() { g() << 5; printf(\"after\\n\"); } f(); printf(\"top\\n\");",
        "String g() { return \"r\"; } g() << 5; printf(\"after\\n\");",
    };
    for (const char* text : stops) {
        Run r = vyn(text);
        std::size_t first = r.out.find("error C0069: NULL pointer");
        ASSERT_NE(first, std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("error C0069", first + 1), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
    expect_output({{"String g() { return \"r\"; } void f() { try { g() << 5; } catch (...) { printf(\"caught %d \", errno); } "
                    "printf(\"after\\n\"); } f();",
                    "caught -69 after\n"}});
}

// Statements, blocks and prefix operators nested beyond the compiler's stack stop with an error
// (exit status 1), in function bodies and at top level (whose statements run on the machine's stack).
TEST_F(VynConformance, DeepNestingIsAnErrorNotACrash)
{
    struct Deep {
        std::string text;
        const char* report;
    };
    const Deep cases[] = {
        {repeat("{", 5000) + repeat("}", 5000) + " printf(\"ok\\n\");", "statements or expressions nested too deeply"},
        {"void f() {" + repeat("{", 300000) + repeat("}", 300000) + "} f();", "statements or expressions nested too deeply"},
        {"int x = " + repeat("~", 200000) + "1;", "expression is too complex"},
        {"void f() { int y = 1; int x = " + repeat("!", 200000) + "y; } f();", "expression is too complex"},
    };
    for (const Deep& c : cases) {
        write("deep.vyn", c.text);
        Run r = vyn_args("deep.vyn");
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.text.substr(0, 40) << "\n" << r.out.substr(0, 300);
        EXPECT_EQ(r.status, 1) << c.text.substr(0, 40);
    }
    // Nesting well within the limits still runs.
    write("deep.vyn", repeat("{", 1000) + repeat("}", 1000) + " void f() {" + repeat("{", 10000) + repeat("}", 10000) +
                          " printf(\"ok\\n\"); } f();");
    Run r = vyn_args("deep.vyn");
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
