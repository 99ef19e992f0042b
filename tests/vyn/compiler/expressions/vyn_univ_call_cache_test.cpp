// The inline cache of Univ method calls through the vyn host: one call site reached with receivers
// of several classes, definitions between two calls of a site, choices that convert or fill
// defaults (made again at every call), and the reports of bad receivers after the site was used.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using UnivCallCache = orvel::test::VynTextRun;

const std::string kClasses = "class A { Int32 f(Int32 k) { return k + 1; } } class B : A { } "
                             "class C { Int32 f(Int32 k) { return k + 100; } } "
                             "Int32 call(Univ u) { return u.f(1); } Univ a = new A; Univ b = new B; Univ c = new C; ";

// One site, the receiver's class changing from call to call: each class gets its own method (an
// inherited one for B), whatever the site kept before.
TEST_F(UnivCallCache, MissesByClass)
{
    expect_output({
        {kClasses + "printf(\"%d %d %d %d %d %d\\n\", call(a), call(b), call(c), call(a), call(c), call(b));",
         "2 2 101 2 101 2\n"},
        {kClasses + "Int32 mixed() { Int32 s = 0; for (Int32 i = 0; i < 30; i++) { Univ u = a; "
                    "if (i % 3 == 1) u = b; if (i % 3 == 2) u = c; s += u.f(i); } return s; } printf(\"%d\\n\", mixed());",
         "1455\n"},
    });
}

// A method redefined, a derived class given its own method, and a class declared again, each
// between two calls of the same site: the next call runs the new method.
TEST_F(UnivCallCache, RedefinitionBetweenTwoCallsCallsTheNewOne)
{
    expect_output({
        // Arguments are computed last to first: one call a statement keeps the order plain.
        {kClasses + "void p(Univ u) { printf(\"%d \", call(u)); } p(a); p(a);\n#pragma can_redef(1)\n"
                    "Int32 A::f(Int32 k) { return k + 2; } p(a); p(b); p(b); "
                    "Int32 B::f(Int32 k) { return k + 3; } p(b); p(b); p(a); p(c); printf(\"\\n\");",
         "2 2 3 3 3 4 4 3 101 \n"},
        {"class P { void speak() { printf(\"old \"); } } void say(Univ u) { u.speak(); } Univ p = new P; say(p); say(p);\n"
         "#pragma can_redef(1)\nvoid P::speak() { printf(\"new \"); } say(p); say(p); printf(\"\\n\");",
         "old old new new \n"},
    });
}

// A site's kept method leaves one value as a first call's does: none gives 0, a 64-bit result its
// low cell, one cell as it is; first calls and hits alike, the kept receiver or a fresh one.
TEST_F(UnivCallCache, ResultsOfKeptMethodsByCells)
{
    const std::string k = "class K { Int32 n; void none(Int32 v) { n += v; } Int32 one(Int32 v) { return v + n; } "
                          "Int64 two(Int32 v) { return 4294967296 * 3 + v; } } ";
    expect_output({
        {k + "void each(Univ u, Univ w) { for (Int32 i = 0; i < 3; i++) { Univ a = u.none(i); Univ b = u.one(i); "
             "Univ c = u.two(i); Univ d = w.one(1); printf(\"%d %d %d %d,\", a, b, c, d); } } "
             "Univ x = new K; Univ y = new K; each(x, x); each(y, x); each(x, y); printf(\"\\n\");",
         "0 0 0 1,0 2 1 2,0 5 2 4,0 0 0 4,0 2 1 4,0 5 2 4,0 3 0 4,0 5 1 4,0 8 2 4,\n"},
        // A value left in a statement of its own is dropped whatever its cells.
        {k + "Int32 run(Univ u) { Int32 s = 0; for (Int32 i = 0; i < 4; i++) { u.none(i); u.two(i); s += u.one(0); } "
             "return s; } Univ x = new K; printf(\"%d \", run(x)); printf(\"%d\\n\", run(x));",
         "10 34\n"},
    });
}

// Between two calls of a site, anything that may end its kept receiver or choice (another object
// of the class, a block freed, a definition of another function or class, the method redefined)
// leaves the next call with the method a first call would take; two sites share the method.
TEST_F(UnivCallCache, HitsAfterEachKindOfMiss)
{
    expect_output({
        {kClasses + "Int32 twice(Univ u) { return u.f(10) + u.f(20); } A o = new A; Univ v = o; "
                    "printf(\"%d %d \", call(a), call(v)); printf(\"%d \", call(a)); A t = new A; delete t; "
                    "printf(\"%d %d \", call(a), twice(a));\n#pragma can_redef(1)\nInt32 unrelated() { return 0; } "
                    "printf(\"%d %d \", call(a), twice(b)); class E { Int32 f(Int32 k) { return -k; } } Univ e = new E; "
                    "printf(\"%d %d %d \", call(a), call(e), twice(e)); printf(\"%d %d \", call(a), twice(a)); "
                    "Int32 A::f(Int32 k) { return k * 5; } printf(\"%d %d %d %d\\n\", call(b), twice(b), call(a), twice(a));",
         "2 2 2 2 32 2 32 2 -1 -30 2 32 5 150 5 150\n"},
    });
}

// The arguments' types decide the choice wherever the call is compiled: in a function (a site,
// first call and hits), in a function under debug code, and in a statement outside functions.
TEST_F(UnivCallCache, ArgumentTypesChooseInEveryForm)
{
    const std::string m = "class M { Int32 g() { return 0; } Int32 g(Int32 a) { return 10 + a; } "
                          "Int32 g(Int32 a, String s) { return 20 + a; } Int32 g(String s, Int32 a) { return 30 + a; } "
                          "Int32 g(Int32 a, Int32 b, Int32 c) { return 100 * a + 10 * b + c; } } Univ m = new M; "
                          "void all(Univ u) { for (Int32 i = 0; i < 2; i++) { "
                          "printf(\"%d %d %d %d %d,\", u.g(), u.g(i), u.g(i, \"s\"), u.g(\"s\", i), u.g(i, 2, 3)); } } all(m); "
                          "printf(\"%d %d %d %d %d\\n\", m.g(), m.g(5), m.g(5, \"s\"), m.g(\"s\", 5), m.g(1, 2, 3));";
    const std::string out = "0 10 20 30 23,0 11 21 31 123,0 15 25 35 123\n";
    expect_output({{m, out}, {"#pragma debug(on)\n" + m, out}});
}

// Choices that convert an argument or fill a default are not kept: a default read from a global
// follows the global, a widened argument is widened at every call.
TEST_F(UnivCallCache, ConvertingChoicesAreMadeEveryTime)
{
    expect_output({
        {"Int32 G = 7; class C { Int32 g(Int32 k, Int32 d = G) { return k + d; } Int64 w(Int64 k) { return k * 2; } } "
         "Int32 many(Univ u) { Int32 s = 0; for (Int32 i = 0; i < 3; i++) { s += u.g(i); s += u.w(i); } return s; } "
         "Univ c = new C; printf(\"%d \", many(c)); G = 100; printf(\"%d\\n\", many(c));",
         "30 309\n"},
    });
}

// A receiver that fails the lookup gives the report of a first call, whether the site kept a choice
// before or not: an object of another class, null, a deleted object of the kept class, a text.
TEST_F(UnivCallCache, ReportsOfBadReceiversAreUnchanged)
{
    struct Bad {
        std::string receiver;
        std::string report;
    };
    const Bad cases[] = {
        {"new D", "unknown member \"f\" in class \"D\""},
        {"0", "access to member \"f\" of bad or deleted object (0x00000000)"},
        {"x", "unknown word \"f\""},
        {"\"text\"", "unknown word \"f\""},
    };
    for (const Bad& bad : cases) {
        // The two texts differ only in their first line, which says whether the site is used first.
        std::string text = "class A { Int32 f(Int32 k) { return k + 1; } } class D { Int32 h; } "
                           "Int32 call(Univ u) { return u.f(1); } Univ a = new A; A gone = new A; Univ x = gone; delete gone; "
                           "if (W) { call(a); call(a); } printf(\"%d\\n\", call(" + bad.receiver + "));";
        Run cold = vyn("Int32 W = 0;\n" + text);
        Run warm = vyn("Int32 W = 1;\n" + text);
        EXPECT_NE(cold.out.find(bad.report), std::string::npos) << bad.receiver << "\n" << cold.out;
        EXPECT_EQ(warm.out, cold.out) << bad.receiver;
        EXPECT_EQ(warm.status, cold.status) << bad.receiver;
        EXPECT_EQ(cold.status, 1) << bad.receiver;
    }
}

// The very receiver a site found last, deleted between two of its calls (its block freed, or kept
// under a deleted type while another reference remains): the next call reports it as a first
// call would.
TEST_F(UnivCallCache, TheLastReceiverDeletedBetweenTwoCalls)
{
    for (const std::string held : {"", "Univ keep = o; "}) {
        std::string text = "class A { Int32 f(Int32 k) { return k + 1; } } Int32 call(Univ u) { return u.f(1); } "
                           "A o = new A; Univ u = o; " + held +
                           "if (W) { call(u); call(u); call(u); } delete o; printf(\"%d\\n\", call(u));";
        Run cold = vyn("Int32 W = 0;\n" + text);
        Run warm = vyn("Int32 W = 1;\n" + text);
        EXPECT_NE(cold.out.find("unknown word \"f\""), std::string::npos) << held << "\n" << cold.out;
        EXPECT_EQ(warm.out, cold.out) << held;
        EXPECT_EQ(warm.status, cold.status) << held;
    }
}

}  // namespace
