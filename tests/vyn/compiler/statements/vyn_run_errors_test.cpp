// Run-time errors of script code offered to the script's catch functions: the function runs once
// the failing run has unwound, the statement that ran the code ends, and reading goes on after it.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynRunErrors = orvel::test::VynTextRun;

constexpr const char* kCatch = "catch (String e) { printf(\"caught\\n\"); } ";

TEST_F(VynRunErrors, CatchFunctionsTakeErrorsOfRunningCode)
{
    std::string c = kCatch;
    expect_output({
        // The report is the text the function receives.
        {"catch (String e) { printf(\"<%s>\\n\", e); } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");",
         "<error C0071: division by zero\nLast functions:\n  Int32 f(Int32)                          >\nafter\n"},
        {(c + "int f(int a) { return 7 / a; } printf(\"%d\\n\", f(0)); printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        {(c + "void g() { throw 5; } g(); printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        {"catch (String e) { printf(\"[%s]\\n\", e); } void g() { throw \"boom\"; } g(); printf(\"after\\n\");",
         "[error C0101: boom\nLast functions:\n  void g(void)                            ]\nafter\n"},
        {(c + "void g() { Int32[] a = {1}; int i = -1; a[i] = 2; } g(); printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        // Only the failing statement ends: a loop around it goes on.
        {(c + "int f(int a) { return 7 / a; } int i = 0; while (i < 3) { printf(\"%d \", f(i - 1)); i++; } printf(\"end\\n\");")
             .c_str(),
         "-7 caught\n7 end\n"},
        // A declaration whose initial value failed leaves its global at 0.
        {(c + "int z = 0; int y = 7 / z; printf(\"after %d\\n\", y);").c_str(), "caught\nafter 0\n"},
        // An error at once in a top-level expression, and in a task the script runs.
        {(c + "int z = 0; printf(\"%d\\n\", 7 / z); printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        {(c + "void job() { int z = 0; printf(\"%d\\n\", 1 / z); } Task t = new Task(&job); exec t; printf(\"after\\n\");").c_str(),
         "caught\nafter\n"},
        // A try block in the function takes the error first.
        {(c + "int f(int a) { try { return 7 / a; } catch (...) { printf(\"try %d\\n\", errno); } return -1; } "
              "printf(\"%d\\n\", f(0));").c_str(),
         "try -71\n-1\n"},
        // An error met while compiling (a folded division) is offered once; the value is 0.
        {(c + "int z = 7 / 0; printf(\"on %d\\n\", z);").c_str(), "caught\non 0\n"},
        {(c + "int z; z = 7 / 0; printf(\"on\\n\");").c_str(), "caught\non\n"},
        {(c + "double d = 1.5 / 0.0; printf(\"on %g\\n\", d);").c_str(), "caught\non 0\n"},
    });
}

// A catch function's answer: 0 (or none, or a bare return) takes the error, another value declines it.
TEST_F(VynRunErrors, CatchFunctionsAnswer)
{
    expect_output({
        {"catch (String e) { printf(\"caught\\n\"); return 0; } int z = 7 / 0; printf(\"on\\n\");", "caught\non\n"},
        {"catch (String e) { printf(\"caught\\n\"); return 0; } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");",
         "caught\nafter\n"},
        {"catch (String e) { if (e != \"\") { printf(\"caught\\n\"); return; } return 1; } int f(int a) { return 7 / a; } f(0); "
         "printf(\"after\\n\");",
         "caught\nafter\n"},
    });
    expect_report({
        {"catch (String e) { printf(\"seen\\n\"); return 1; } int z = 7 / 0; printf(\"on\\n\");", "seen\n"},
        {"catch (String e) { printf(\"seen\\n\"); return 1; } int z = 7 / 0; printf(\"on\\n\");", "division by zero"},
        {"catch (String e) { printf(\"seen\\n\"); return 1; } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");",
         "seen\nerror C0071: division by zero"},
    });
    for (const char* text : {"catch (String e) { return 1; } int z = 7 / 0; printf(\"on\\n\");",
                             "catch (String e) { return 1; } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");"}) {
        Run r = vyn(text);
        EXPECT_EQ(r.out.find("on\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("result -71"), std::string::npos) << text << "\n" << r.err;
    }
}

TEST_F(VynRunErrors, ReportsThatNoCatchFunctionTakesStopTheRun)
{
    expect_report({
        // A catch function answering non-zero leaves the report to be made.
        {"int catch (String e) { printf(\"seen\\n\"); return 1; } int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");",
         "seen\nerror C0071: division by zero"},
        // Its own errors are reported, never offered to it again.
        {"catch (String e) { int z = 0; printf(\"%d\\n\", 1 / z); } int f(int a) { return 7 / a; } f(0);",
         "Last functions:\n  Int32 catch(String)"},
        // A catch function of another type does not take reports (an uncaught machine error, a value
        // of the built-in error type Int32, goes to a catch function of that type first).
        {"catch (int e) { printf(\"int\\n\"); } void f() { goto nowhere; } printf(\"after\\n\");",
         "error C0120: label \"nowhere\" not found"},
        {"int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");", "error C0071: division by zero"},
    });
    Run r = vyn("int f(int a) { return 7 / a; } f(0); printf(\"after\\n\");");
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
}

// A top-level statement that takes more cells than the data stack holds stops with "stack empty"
// before the next statement runs, and leaves the stack whole: a try after it in the same process
// (the catch function's statement goes on) still catches.
TEST_F(VynRunErrors, TopLevelStatementsTakingMissingCellsStop)
{
    for (const char* text : {" pop ", "3; pop; pop"}) {
        Run r = vyn(std::string(text) + ";\nprintf(\"after\\n\");");
        EXPECT_NE(r.out.find("error C0253: stack empty"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
    expect_output({{(std::string(kCatch) + "pop; void t() { int k = 0; try { k = 1 / k; } catch (int c) { printf(\"t%d\\n\", c); } } t();")
                        .c_str(),
                    "caught\nt-71\n"}});
}

// A run-time error a catch function takes in a top-level block's declarations or statements ends
// the top-level statement: the block closes (its locals were read from a freed scope after it)
// and reading goes on after its '}'.
TEST_F(VynRunErrors, ErrorsTakenInTopLevelBlocksCloseTheBlock)
{
    std::string c = std::string(kCatch) + "class A { Int32 x; } ";
    expect_output({
        {(c + "{ Univ u = new A; Int32 w = u.wide(); printf(\"%d\\n\", w); } printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        {(c + "{ Univ u = new A; Int32 w = u.wide()} printf(\"after\\n\");").c_str(), "caught\nafter\n"},
        {(c + "{ Int32 k = 1; { Univ u = new A; Int32 w = u.wide(); } printf(\"in %d\\n\", k); } printf(\"after\\n\");").c_str(),
         "caught\nin 1\nafter\n"},
        {(c + "{ Int32 k = 1; Univ u = new A; k = u.wide(); printf(\"in %d\\n\", k); } printf(\"after\\n\");").c_str(),
         "caught\nin 1\nafter\n"},
    });
}

// A compile error a catch function takes in a function body's declarations ends the function
// and its body: the functions after it get frames of their own (a try's catch read its error from
// a cell of the abandoned body's frame).
TEST_F(VynRunErrors, ErrorsTakenInFunctionBodiesEndTheFunction)
{
    const std::string t = " void t() { Int32 k = 0; try { k = 1 / k; } catch (int c) { printf(\"t%d\\n\", c); } } t();";
    for (const char* body : {"Int32 *p = &w, q;", "short int *p = &w, *q;", "Int32 *p = &w, q = 1;"}) {
        std::string text = std::string(kCatch) + "void f() { " + body + " }" + t;
        Run r = vyn(text);
        EXPECT_EQ(r.out, "caught\nt-71\n") << text;
        EXPECT_EQ(r.status, 0) << text;
    }
}

// A loop, switch or catch clause whose head a catch function took a report on ends there: the
// exits its head left waiting land after it (none keeps its jump mark, the loop's blocks close)
// and the function runs the statements after it, the one meant as its body once.
TEST_F(VynRunErrors, StatementsEndedByTakenReportsLeaveSoundCode)
{
    const std::string c = kCatch;
    const char* const bodies[] = {
        "while (0) printf(\"a\");",
        "Int32 n = 1; while (n > 0 && n < 5) printf(\"a\");",
        "for (Int32 i = 0; i < 3; i++) printf(\"a\");",
        "for (i in 1 .. 3) printf(\"a\");",
        "Int32[] v = {1, 2}; for (x in v) printf(\"a\");",
        "switch (2) printf(\"a\");",
        "try { } catch (int e) printf(\"a\");",
        "try { throw 5; } catch (int e) printf(\"a\");",
    };
    for (const char* body : bodies) {
        std::string text = c + "void f() { " + body + " printf(\"b\\n\"); } f(); f();";
        Run r = vyn(text);
        EXPECT_EQ(r.out, "caught\nab\nab\n") << text;
        EXPECT_EQ(r.status, 0) << text;
    }
    // A declaration keyword of the top level goes on as a local declaration once its report is
    // taken (the keyword is read over, not met again and again).
    expect_output({
        {(c + "void f() { const Int32 k = 1; printf(\"b%d\\n\", k); } f();").c_str(), "caught\nb1\n"},
        {(c + "void f() { static Int32 k; glob Int32 m = 2; printf(\"b%d\\n\", k + m); } f();").c_str(),
         "caught\ncaught\nb2\n"},
    });
    // A for head that names no variable before `in` ends the head: its tokens after that are read
    // as statements of their own (none loops).
    Run r = vyn(c + "void f() { for (3 in 1 .. 2) { printf(\"x\"); } printf(\"b\\n\"); } f();");
    EXPECT_NE(r.out.find("xb\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("xx"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// A store with nothing after its operator, its report taken, leaves its target's value: the
// statement drops a value of the target's kind, so a loop of such stores keeps the data stack as
// it was (a Double target was left as its address, one cell, and dropped as two: a loop without
// end took cells past the stack until the process ended).
TEST_F(VynRunErrors, StoresWithoutValueLeaveTheStackWhole)
{
    const std::string c = kCatch;
    const std::string loop = "for (Int32 i = 0; i < 300; i++) ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {"void f() { Double t = 1; " + loop + "{ t += ; } printf(\"%g\\n\", t); } f();", "caught\n1\n"},
        {"Double g = 2; void f() { " + loop + "{ g *= ; } } f(); printf(\"%g\\n\", g);", "caught\n2\n"},
        {"void f(Double a) { " + loop + "{ a = ; } printf(\"%g\\n\", a); } f(3.0);", "caught\n3\n"},
        {"void f() { Int64 t = 4; " + loop + "{ t -= ; } printf(\"%d\\n\", t); } f();", "caught\n4\n"},
        {"void f() { Double t = 5, u = 0; " + loop + "{ u = t += ; } printf(\"%g\\n\", u); } f();", "caught\n5\n"},
        {"Double t = 6; t += ; printf(\"%g\\n\", t);", "caught\n6\n"},
        // The condition's operand is missing as well (the loop ran for ever, taking a cell a round).
        {"void f() { Double t = 0; Int32 n = 0; for (Int32 i = 1; \"%f\" <= ; i++) { t += ; if (++n == 300) break; } "
         "printf(\"%d\\n\", n); } f();",
         "caught\ncaught\n300\n"},
    };
    for (const auto& k : cases) {
        Run r = vyn(c + k.text);
        EXPECT_EQ(r.out, k.out) << k.text;
        EXPECT_EQ(r.status, 0) << k.text;
    }
}

// A prefix operator with nothing after it is refused while compiling: its word would take a cell
// nothing pushed (in a loop that also made and freed objects, the process ended).
TEST_F(VynRunErrors, PrefixOperatorsWithoutOperandAreRefused)
{
    for (const char* text : {"-", "A- ", "namespace N { Int32 f() { return 7; }! }", "Int32 x = ~;", "Int32 x = +;", "int i = 1; if (i == !) printf(\"x\\n\");",
                             "Int32 x = (-);", "Double d = sin;", "Int32 x = abs;", "Int32 x = ~",
                             "class A { Int32 a; } Int32 f() { A x; Int32 m = 0; for (Int32 i = 0; i < 100; i++) { x = new A; "
                             "delete x; if (i == !) m = 1; } return m; } printf(\"%d\\n\", f());"}) {
        Run r = vyn(std::string(text) + ";\nprintf(\"after\\n\");");
        EXPECT_NE(r.out.find("error C0138: illegal operand"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
    expect_output({{"Int32 x = - - 1; Int32 y = -x; Bool b = !x; printf(\"%d %d %d %d %d\\n\", x, y, b, ~y, abs y);",
                    "1 -1 0 0 1\n"}});
}

// An undefined name that is a machine word taking cells, named alone as an operand, is refused
// while compiling whatever operator takes it: its word would take the cells of the values around
// it ("nameof" handed it the name cell and one below, and the process ended). Words that push
// from nothing, the word's address, its own call, `defined` of it and the script's own names are
// no such use.
TEST_F(VynRunErrors, SystemWordsTakingCellsNamedAloneAreRefused)
{
    for (const char* text : {"printf(\"%s\\n\", nameof attach);", "String s = nameof attach;",
                             "Rest32 r = {1, 2, 3}; printf(\"%d %d\\n\", 2 in attach r, 7 in r);", "Int32 x = attach;",
                             "printf(\"%d\\n\", sizeof attach);", "printf(\"%d\\n\", typeof attach == Int32);",
                             "void f() { printf(\"%d\\n\", -attach); } f();", "printf(\"%d\\n\", attach.x);",
                             "Int32 x = 1; if (x == attach) printf(\"x\\n\");", "Int32 f() { return attach; } f();",
                             "void f() { for (Int32 i in attach) { } } f();", "Int32[] a = {attach, 1};", "void f() { attach; } f();"}) {
        Run r = vyn(std::string(text) + "\nprintf(\"after\\n\");");
        EXPECT_NE(r.out.find("error C0144: missing argument in call of function \"attach\""), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
    // A native word of the data stack ("nameof" ran "system" on the name).
    expect_report({{"Int64 k = 7 + drop;", "error C0144: missing argument in call of function \"drop\""},
                   {"printf(\"%s\\n\", nameof system);", "error C0144: missing argument in call of function \"system\""}});
    expect_output({
        {"printf(\"%d %d %d\\n\", errno, rand >= 0, StkDepth >= 0);", "0 -1 -1\n"},
        {"Ptr p = &attach; printf(\"%d\\n\", p != NULL);", "-1\n"},
        {"Int32 attach = 4; printf(\"%d %s\\n\", attach, nameof attach);", "4 attach\n"},
        {"Int32 drop(Int32 a) { return a + 1; } printf(\"%d %s\\n\", drop(2), nameof drop);", "3 drop\n"},
        // `defined` reads the name without running it.
        {"void f() { Bool b = defined attach; printf(\"%d %d %d\\n\", b, defined system, defined nosuch); } f();", "-1 -1 0\n"},
        {"Int32 d = StkDepth; for (Int32 i = 0; i < 300; i++) { Bool b = defined drop; } printf(\"%d\\n\", StkDepth - d);", "1\n"},
    });
}

// Such a name refused with its report taken goes on as the value 0 (its name kept for later
// reports and for `nameof`): no operator over it runs the word ("nameof" handed it the name
// cell, and the process ended).
TEST_F(VynRunErrors, SystemWordsRefusedWithTakenReportsGoOnAsZero)
{
    const std::string c = kCatch;
    // Each prefix operator over the refused name, at top level and in a function body: the
    // statement goes on and the next one runs.
    for (const char* op : {"nameof", "typeof", "sizeof", "&", "*", "!", "univ", "raw", "weak", "strong", "^^",
                           "-", "~", "++", "new", "delete", ""}) {
        const std::string value = std::string(op) + " attach";
        for (const std::string& text : {c + "String s = " + value + "; printf(\"end\\n\");",
                                        c + "void f() { String s = " + value + "; printf(\"end\\n\"); } f();"}) {
            Run r = vyn(text);
            EXPECT_EQ(r.out.find("caught\n"), 0u) << text << "\n" << r.out;
            EXPECT_NE(r.out.find("\nend\n"), std::string::npos) << text << "\n" << r.out;
            EXPECT_EQ(r.out.find("stack empty"), std::string::npos) << text << "\n" << r.out;
            EXPECT_EQ(r.status, 0) << text;
        }
    }
    expect_output({
        {(c + "String s = nameof attach; printf(\"%s\\n\", s);").c_str(), "caught\nattach\n"},
        {(c + "void f() { printf(\"%s %d %d\\n\", nameof system, sizeof drop, -attach); } f();").c_str(),
         "caught\ncaught\ncaught\nsystem 4 0\n"},
        // A loop over the refused name keeps the data stack as it was.
        {(c + "void f() { Int32 d = StkDepth; for (Int32 i = 0; i < 300; i++) { String s = nameof attach; univ drop; } "
              "printf(\"%d\\n\", StkDepth - d); } f();").c_str(),
         "caught\ncaught\n1\n"},
    });
}

// Called with no arguments, such a word is refused as its name alone is ("nameof attach()" handed
// the name cell to the word, and the process ended); words that take nothing still run.
TEST_F(VynRunErrors, SystemWordsTakingCellsCalledWithoutArgumentsAreRefused)
{
    const std::string c = kCatch;
    expect_report({{"printf(\"%s\\n\", nameof attach());", "error C0144: missing argument in call of function \"attach\""},
                   {"attach();", "error C0144: missing argument in call of function \"attach\""},
                   {"void f() { Int32 x = 5 + drop(); } f();", "error C0144: missing argument in call of function \"drop\""}});
    expect_output({
        {(c + "String s = nameof attach(); printf(\"%s\\n\", s);").c_str(), "caught\nattach\n"},
        {(c + "void f() { Int32 x = 5 + drop(); printf(\"%d\\n\", x); } f();").c_str(), "caught\n5\n"},
        {"printf(\"%d %d\\n\", StkDepth() >= 0, rand() >= 0);", "-1 -1\n"},
    });
}

// A call whose definition could not be chosen or written (a spread argument for '...', a wrong
// count, an argument of no value, too many arguments), its report taken, writes nothing of itself
// and goes on as the value 0: the call text was left half-written and ended in "stack empty"
// when it ran, or was called once more without arguments.
TEST_F(VynRunErrors, CallsRefusedWithTakenReportsGoOnAsZero)
{
    const std::string c = std::string(kCatch) + "Int32[] a = {1, 2}; Int32 g(Int32 x, Int32 y) { return x + y; } "
                                                "class A { Int32 m(Int32 x) { return x; } } A o = new A; ";
    std::string many = "1";
    for (int i = 0; i < 33; ++i) many += ", 1";
    const char* const calls[] = {"printf(\"\", ^^ a)", "printf(\"\", delete 0)", "g(1)", "g(1, 2, 3)", "o.m()",
                                 "o.m(1, 2)"};
    for (const char* call : calls) {
        // At top level the value is 0; a loop of the call in a body keeps the data stack as it was.
        const std::pair<std::string, const char*> runs[] = {
            {c + "Int32 r = " + call + "; printf(\"%d\\n\", r); printf(\"end\\n\");", "caught\n0\nend\n"},
            {c + "void f() { Int32 d = StkDepth; for (Int32 i = 0; i < 300; i++) { Int32 r = " + call +
                 "; } printf(\"%d\\n\", StkDepth - d); } f(); printf(\"end\\n\");",
             "caught\n1\nend\n"},
        };
        for (const auto& [text, out] : runs) {
            Run r = vyn(text);
            EXPECT_EQ(r.out, out) << text;
            EXPECT_EQ(r.status, 0) << text;
        }
    }
    expect_output({
        {(c + "printf(\"\", ^^ a); printf(\"\", delete 0); printf(\"end\\n\");").c_str(), "caught\ncaught\nend\n"},
        {(c + "printf(\"%d\\n\", " + many + "); o.m(" + many + "); printf(\"end\\n\");").c_str(), "caught\ncaught\nend\n"},
        {(c + "void f() { Int32 d = StkDepth; for (Int32 i = 0; i < 300; i++) { printf(\"\", " + many +
          "); } printf(\"%d\\n\", StkDepth - d); } f();").c_str(),
         "caught\n1\n"},
    });
}

// A word left undefined in a top-level statement's text, its report taken, ends that statement's
// run (the compilation ended with result -101 and no report), and reading goes on after it.
TEST_F(VynRunErrors, UndefinedWordsTakenEndTheStatement)
{
    expect_output({
        {(std::string(kCatch) + "printf(\"%d\\n\", nosuch); printf(\"end\\n\");").c_str(), "caught\nend\n"},
        {(std::string(kCatch) + "Int32 x = nosuch + 1; printf(\"x=%d\\n\", x);").c_str(), "caught\nx=0\n"},
    });
}

// An operator where an operand is wanted, or a token no statement starts with, its report taken,
// is read over once: no form meets it again and again until a report is not taken (a literal 0,
// "nameof 0" and an index of them repeated their report), and the value in its place is sound.
TEST_F(VynRunErrors, MisplacedTokensTakenAreReadOverOnce)
{
    const std::string c = kCatch;
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {"String x = nameof 0 ? 1 : 2; printf(\"end\\n\");", "caught\ncaught\nend\n"},
        {"String s = nameof 0[0]; printf(\"end\\n\");", "caught\nend\n"},
        {"Int32 x = 0 ? 1 : 2; printf(\"end\\n\");", "caught\ncaught\nend\n"},
        {"Int32 x = 0 ]; printf(\"end\\n\");", "caught\ncaught\nend\n"},
        {"namespace N { Int32 k = 0 ]; } printf(\"end\\n\");", "caught\ncaught\nend\n"},
        {"printf(\"%d\\n\", ?); printf(\"end\\n\");", "caught\n0\nend\n"},
        {"Int32[] a = {1, ?, 3}; printf(\"%d %d\\n\", a[0], a[2]); printf(\"end\\n\");", "caught\n1 3\nend\n"},
        // An argument that reads no token, an element of no container or of no index.
        {"printf(\"%d %d\\n\", 5, ]); printf(\"end\\n\");", "caught\ncaught\n5 0\nend\n"},
        {"printf(\"%d\\n\", q[1]); printf(\"end\\n\");", "caught\n0\nend\n"},
        {"Int32[] a = {1}; printf(\"%d\\n\", a[]); printf(\"end\\n\");", "caught\n0\nend\n"},
        {"printf(\"%d\\n\", a a[0]); printf(\"end\\n\");", "caught\ncaught\nend\n"},
        {"void f() { Int32 d = StkDepth; for (Int32 i = 0; i < 300; i++) { printf(\"%d\", ?); } printf(\"\\n%d\\n\", StkDepth - d); } f();",
         nullptr},
    };
    for (const auto& k : cases) {
        Run r = vyn(c + k.text);
        if (k.out) EXPECT_EQ(r.out, k.out) << k.text;
        else EXPECT_EQ(r.out, "caught\n" + std::string(300, '0') + "\n1\n") << k.text;
        EXPECT_EQ(r.status, 0) << k.text;
    }
}

// A range where a value is wanted (a range loop's bound holding a second '..', an operand of an
// operator other than 'in') is refused while compiling: its text left both bounds on the stack, two cells of each with a 64-bit bound, and
// the loop went on to crash.
TEST_F(VynRunErrors, RangesAsValuesAreRefused)
{
    for (const char* text : {"for (q in 1 .. 42949672994967295 .. 4) { }",
                             "Int64 w = 0; for (q in 4294967295 .. 42949672994967295 .. 42947) { w += q; }",
                             "for (q in 1 .. 5 .. 7) { }", "void f() { for (q in 1 .. 42949672994967295 .. 4) {} } f();",
                             "Int64 w = 0; while (4294967299 .. 4) { w += 1; }", "Int64 x = (42949672994967295 .. 4);",
                             "Int64 w = 0; while (42&4967299 .. 4) { w += 1; }", "while (42 + 5 .. 4) { }",
                             "Int32 x = 42 & 5 .. 4;", "Int32 x = 3; Bool b = x in 1 .. 4 .. 6;"}) {
        Run r = vyn(std::string(text) + "\nprintf(\"after\\n\");");
        EXPECT_NE(r.out.find("error C0158: incorrect usage of reserved identifier \"..\""), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
    expect_output({{"Int32 w = 0; for (q in 2 .. 4) { w += q; } Int32 x = 3; if (x in 1 .. 5) printf(\"%d in\\n\", w);",
                    "9 in\n"}});
}

// A report a catch function takes in the middle of an expression leaves the expression's
// operands whole: compiling goes on with the operand after the refused one.
TEST_F(VynRunErrors, ExpressionsGoOnAfterTakenReports)
{
    expect_output({
        {(std::string(kCatch) + "void n() { Int n = = 5; printf(\"n=%d\\n\", n); } n(); printf(\"end\\n\");").c_str(),
         "caught\nn=5\nend\n"},
    });
}

// #undef of the open function's own name, a local's or a nested function's: the text that ends
// inside the function reports its open brace (undoing the function reached deleted identifiers).
TEST_F(VynRunErrors, UndefOfNamesAnOpenFunctionHoldsEndsInTheTextsError)
{
    for (const char* text : {"void g() { Univ o = 5; #undef g();", "void g() { int a; void n() { }\n#undef a\n#undef n\n#undef g\n"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("error C0115: expected '}'"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
}

// A catch function calling a function whose body holds the error it takes (referenced before
// it, declared first, or replacing a body): the call meets the unresolved name, never the
// unfinished body.
TEST_F(VynRunErrors, CatchFunctionsCallingTheOpenFunctionReachNoUnfinishedBody)
{
    for (const char* text : {"catch (String e) { f(1); } int f(int a) { return 7n; }",
                             "int f(int a); catch (String e) { f(1); } int f(int a) { return 7n; }",
                             "#pragma can_redef 1\nint f(int a) { return 3; } catch (String e) { f(1); } int f(int a) { return 7n; }"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("error C0109: undefined word \"f\" (unresolved forward reference)"), std::string::npos)
            << text << "\n" << r.out;
        EXPECT_EQ(r.out.find("access violation"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
}

// Under debug information an error in a top-level loop's body names the line of the failing
// statement in every round, also in the rounds that replay the recorded body (a for, a while and
// a goto back to a label).
// A top-level loop whose head a taken report refused runs its body once and ends: the head is not
// replayed, so it is reported once and the text after the loop is read where it stands (the
// closer read over for the report was no part of the recorded tokens).
TEST_F(VynRunErrors, TopLevelLoopHeadsRefusedWithTakenReportsAreReportedOnce)
{
    const std::string c = "catch (String e) { printf(\"<%s>\\n\", e); } ";
    expect_output({
        {c + "for (x in 1 .. 2 3) { printf(\"a\\n\"); } printf(\"b\\n\");", "<error C0133: expected ')'>\na\nb\n"},
        {c + "for (Int32 i = 0; i < 2; i++ 5) { printf(\"a\\n\"); } printf(\"b\\n\");",
         "<error C0133: expected ')'>\na\nb\n"},
        {c + "for (Int32 i = 0; i < 2 i++) { printf(\"a\\n\"); } printf(\"b\\n\");",
         "<error C0101: expecting ';' in \"for\" statement>\na\nb\n"},
        // Heads without a report loop as before.
        {c + "for (x in 1 .. 2) { printf(\"a\\n\"); } for (Int32 i = 0; i < 2; i++) { printf(\"b\\n\"); }",
         "a\na\nb\nb\n"},
    });
}

TEST_F(VynRunErrors, ErrorsInReplayedTopLevelBodiesNameTheirLine)
{
    const char* const loops[] = {
        "Int32 i = 3;\nwhile (i >= 0) {\n  printf(\"%d\\n\", 6 / i);\n  i--;\n}\nprintf(\"end\\n\");\n",
        "Int32 i = 3;\nfor (Int32 k = 0; k < 4; k++) {\n  printf(\"%d\\n\", 6 / i);\n  i--;\n}\nprintf(\"end\\n\");\n",
        "Int32 i = 3;\nagain:\n  printf(\"%d\\n\", 6 / i);\n  i--;\ngoto again;\nprintf(\"end\\n\");\n",
    };
    for (const char* loop : loops) {
        write("t.vyn", std::string("#pragma debug(on)\n") + loop);
        Run r = vyn_args("t.vyn");
        const std::string report = "/t.vyn(4) : error C0071: division by zero\n  printf(\"%d\\n\", 6 / i);\n";
        EXPECT_EQ(r.out.rfind("2\n3\n6\n", 0), 0u) << loop << r.out;
        ASSERT_GE(r.out.size(), report.size()) << loop;
        EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report) << loop << r.out;
        EXPECT_EQ(r.err, "result -71\n") << loop;
    }
}

}  // namespace
