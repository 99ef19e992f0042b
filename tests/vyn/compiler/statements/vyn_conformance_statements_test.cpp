// Statements that behave the same at top level and in a function body: labels written after the
// keyword of a loop or switch, continue from inside a switch, break from inside a block, and throw
// outside any function.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceStatements = orvel::test::VynTextRun;

// A name right after `while`, `loop`, `for` or `switch` labels the statement for break and continue.
TEST_F(VynConformanceStatements, ANameAfterTheKeywordLabelsTheStatement)
{
    const char* const bodies[][2] = {
        {"int i = 0; while outer (i < 3) { i++; for (int j = 0; j < 3; j++) { if (j == 1) continue outer; "
         "printf(\"%d%d \", i, j); } } printf(\"\\n\");",
         "10 20 30 \n"},
        {"int i = 0; loop L { i++; switch (i) { case 3: break L; default: printf(\"%d \", i); } } printf(\"\\n\");",
         "1 2 \n"},
        {"for F (int i = 0; i < 3; i++) { int j = 0; loop { j++; if (j > i) continue F; printf(\"%d%d \", i, j); } } "
         "printf(\"\\n\");",
         "11 21 22 \n"},
        {"for R (k in 1..5) { switch S (k) { case 2: break S; case 4: break R; default: printf(\"%d \", k); } } "
         "printf(\"\\n\");",
         "1 3 \n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
}

// continue inside a switch goes on with the loop: the case bodies after it and the rest of the
// loop body are passed over.
TEST_F(VynConformanceStatements, ContinueInsideASwitchSkipsTheBodiesAfterIt)
{
    const char* const body =
        "for (int i = 0; i < 4; i++) { switch (i) { case 1: continue; case 2: printf(\"two\"); default: "
        "printf(\"%d\", i); } printf(\".\"); } printf(\"\\n\");";
    expect_output({
        {body, "0.two2.3.\n"},
        {std::string("void f() { ") + body + " } f();", "0.two2.3.\n"},
        {"int i = 0; while (i < 3) { i++; switch (i) { case 2: continue; default: printf(\"%d\", i); } printf(\";\"); }"
         " printf(\"\\n\");",
         "1;3;\n"},
    });
}

// break inside a block leaves the loop or switch around the block, as in a body; a break already
// pending when a block or a loop is only read stays pending for its own loop.
TEST_F(VynConformanceStatements, BreakLeavesTheLoopOrSwitchAroundItsBlocks)
{
    const char* const bodies[][2] = {
        {"int i = 0; while (i < 9) { i++; if (i > 2) { break; } } printf(\"%d\\n\", i);", "3\n"},
        {"int i; for (i = 0; i < 5; i++) { if (i > 2) { break; } } printf(\"%d\\n\", i);", "3\n"},
        {"int r = 0; loop { r++; { { if (r == 2) break; } } if (r > 8) break; } printf(\"%d\\n\", r);", "2\n"},
        {"switch (1) { case 1: { printf(\"a\"); break; } printf(\"b\"); case 2: printf(\"c\"); } printf(\"\\n\");", "a\n"},
        {"int i = 0; while (i < 3) { i++; printf(\"%d\", i); break; while (0) { } printf(\"b\"); } printf(\"c\\n\");",
         "1c\n"},
        {"int i = 0; while (i < 3) { i++; printf(\"%d\", i); if (i > 1) break; for (int k = 0; k < 1; k++) { } "
         "printf(\"b\"); } printf(\"c\\n\");",
         "1b2c\n"},
        {"int r = 0; while (r < 9) { r++; if (r > 2) break; if (r == 1) { goto next; } next: printf(\"n\"); } "
         "printf(\"%d\\n\", r);",
         "nn3\n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
    // Outside loops and switches a block is what a break leaves.
    expect_output({
        {"{ printf(\"a\"); { break; } printf(\"b\"); } printf(\"c\\n\");", "abc\n"},
        {"{ printf(\"a\"); break; { printf(\"x\"); } printf(\"b\"); } printf(\"c\\n\");", "ac\n"},
    });
}

// A break or continue naming an enclosing loop stays pending while the statements after it are
// only read: a switch read on the way (with or without a label of its own) does not end it.
TEST_F(VynConformanceStatements, ALabelledTransferPassesTheSwitchesReadAfterIt)
{
    const char* const bodies[][2] = {
        {"int w = 0; L: while (w < 3) { w++; printf(\"%d\", w); break L; switch (w) { case 1: printf(\"x\"); } } "
         "printf(\"\\n\");",
         "1\n"},
        {"int n = 0; while L (n < 4) { n++; printf(\"%d\", n); if (n > 1) break L; switch (n) { default: printf(\"d\"); } "
         "printf(\".\"); } printf(\"\\n\");",
         "1d.2\n"},
        {"for R (int i = 0; i < 3; i++) { loop { if (i == 1) break R; break; } switch S (i) { case 0: printf(\"z\"); } "
         "printf(\"%d\", i); } printf(\"\\n\");",
         "z0\n"},
        {"int i = 0; O: while (i < 3) { i++; for (int j = 0; j < 3; j++) { if (j == 1) continue O; switch (j) { "
         "default: printf(\"%d%d \", i, j); } } switch (i) { default: printf(\"no\"); } } printf(\"\\n\");",
         "10 20 30 \n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
}

// A condition of a 64-bit or real kind is true when its value is not zero, both halves of it
// (the high half alone holds 4294967296; -0.0 is zero), in if, while and for alike.
TEST_F(VynConformanceStatements, WideAndRealConditionsTestTheirWholeValue)
{
    const char* const body =
        "Int64 big = 4294967296; if (big) printf(\"T\"); else printf(\"F\"); UInt64 none = 0; if (none) printf(\"T\"); "
        "else printf(\"F\"); Double h = 0.5; if (h) printf(\"T\"); else printf(\"F\"); Double z = 0; "
        "if (!z && !(z)) { if (z) printf(\"T\"); else printf(\"F\"); } Float q = 0.25F; if (q) printf(\"T\"); "
        "z = -0.0; q = -0.0F; if (z || q) printf(\"T\"); if (z) printf(\"T\"); while (q) { printf(\"T\"); break; } "
        "Int32 n = 0; while (big) { n++; big = big / 2; } Double d = 2.5; Int32 m = 0; for (; d; d = d - 0.5) { m++; } "
        "printf(\" %d %d\\n\", n, m);";
    expect_output({
        {body, "TFTFT 33 5\n"},
        {std::string("void f() { ") + body + " } f();", "TFTFT 33 5\n"},
    });
}

// throw (or raise) outside a function runs at once: uncaught, it is reported (and offered to the
// catch functions as the report's text); a branch not taken reads it only.
TEST_F(VynConformanceStatements, ThrowAtTopLevelRaisesAtOnce)
{
    expect_output({
        {"if (0) throw 5; printf(\"read\\n\");", "read\n"},
        {"Int32 catch(String e) { printf(\"caught %s\\n\", e); return 0; } throw 7; printf(\"after\\n\");",
         "caught error C0007: unknown error\nafter\n"},
    });
    expect_report({
        {"throw \"oops\"; printf(\"after\\n\");", "error C0101: oops"},
        {"raise 5; printf(\"after\\n\");", "error C0005: unknown error"},
    });
}

// An uncaught thrown value of a plain type (Int32 is also the machine errors' type) is offered to
// the catch function of its type first, then, declined or without one, as the report's text.
TEST_F(VynConformanceStatements, CatchFunctionsTakeUncaughtValuesOfTheirType)
{
    const std::string int_handler = "Int32 catch(Int32 e) { printf(\"int %d\\n\", e); return 0; } ";
    const std::string declining = "Int32 catch(Int32 e) { printf(\"int %d\\n\", e); return 1; } ";
    const std::string text_handler = "Int32 catch(String e) { printf(\"text\\n\"); return 0; } ";
    expect_output({
        {int_handler + "throw 7; printf(\"after\\n\");", "int 7\nafter\n"},
        {int_handler + "void f() { throw 8; } f(); printf(\"after\\n\");", "int 8\nafter\n"},
        {int_handler + "Int32 z = 0; Int32 f(Int32 a) { return a / z; } f(3); printf(\"after\\n\");",
         "int -71\nafter\n"},
        {int_handler + text_handler + "throw 9; printf(\"after\\n\");", "int 9\nafter\n"},
        {declining + text_handler + "throw 9; printf(\"after\\n\");", "int 9\ntext\nafter\n"},
        {int_handler + text_handler + "throw \"oops\"; printf(\"after\\n\");", "text\nafter\n"},
        {"Int32 catch(Univ e) { printf(\"univ %d\\n\", e); return 0; } throw 7; printf(\"after\\n\");",
         "univ 7\nafter\n"},
        {int_handler + "void f() { try { throw 5; } catch (Int32 x) { printf(\"try %d\\n\", x); } } f(); "
                       "printf(\"after\\n\");",
         "try 5\nafter\n"},
    });
    expect_report({
        {declining + "throw 7; printf(\"after\\n\");", "error C0007: unknown error"},
        {int_handler + "throw \"oops\"; printf(\"after\\n\");", "error C0101: oops"},
    });
}

// A return outside a function taken by a catch function is reported once; the text goes on after
// it, its value only read.
TEST_F(VynConformanceStatements, AReturnOutsideAFunctionTakenByACatchFunctionIsPassed)
{
    const std::string handler = "Int32 catch(String e) { printf(\"caught\\n\"); return 0; } "
                                "Int32 g() { printf(\"g\\n\"); return 1; } ";
    for (const char* statement : {"return;", "return g();", "if (1) { return 2; }", "while (0) { return; }"}) {
        std::string text = handler + statement + " printf(\"after\\n\");";
        Run r = vyn(text);
        EXPECT_EQ(r.out, "caught\nafter\n") << text;
        EXPECT_EQ(r.status, 0) << text;
    }
}

// A stray token whose error a catch function takes is reported once by its statement (an unbalanced
// ')' also when it is read); the text goes on after it.
TEST_F(VynConformanceStatements, AStrayTokenTakenByACatchFunctionIsPassed)
{
    const std::string handler = "Int32 catch(String e) { printf(\"caught\\n\"); return 0; } ";
    const char* const texts[][2] = {
        {"void f() { ) printf(\"in\\n\"); } f();", "caught\ncaught\nin\nafter\n"},
        {"void f() { : printf(\"in\\n\"); } f();", "caught\nin\nafter\n"},
        {":", "caught\nafter\n"},
        {"void f() { else printf(\"in\\n\"); } f();", "caught\nin\nafter\n"},
        {"void f() { case printf(\"in\\n\"); } f();", "caught\nin\nafter\n"},
        {"void f() { default printf(\"in\\n\"); } f();", "caught\nin\nafter\n"},
        {"else", "caught\nafter\n"},
        {"case", "caught\nafter\n"},
        {"default", "caught\nafter\n"},
    };
    for (const auto& t : texts) {
        std::string text = handler + t[0] + " printf(\"after\\n\");";
        Run r = vyn(text);
        EXPECT_EQ(r.out, t[1]) << text;
        EXPECT_EQ(r.status, 0) << text;
    }
}

// An exit or reinit requested while a top-level statement's condition or value runs ends the text
// at once: nothing of the statement runs after it, and the run ends with the request's result.
TEST_F(VynConformanceStatements, ARequestInAConditionEndsTheTextAtOnce)
{
    const char* const statements[] = {
        "if (f()) printf(\"then\\n\"); else printf(\"else\\n\");",
        "if (f() == 1) { printf(\"then\\n\"); }",
        "while (f()) { printf(\"body\\n\"); }",
        "switch (f()) { default: printf(\"default\\n\"); }",
        "switch (1) { case f(): printf(\"case\\n\"); }",
        "for (int i = f(); i < 2; i++) { printf(\"body\\n\"); }",
        "for (int i = 0; i < f(); i++) { printf(\"body\\n\"); }",
        "for (i in f() .. 2) { printf(\"body\\n\"); }",
        "for (i in 1 .. f()) { printf(\"body\\n\"); }",
    };
    for (const char* request : {"exit", "reinit"}) {
        for (const char* statement : statements) {
            std::string text = std::string("int f() { printf(\"f\\n\"); ") + request + "; return 1; } " + statement +
                               " printf(\"after\\n\");";
            Run r = vyn(text);
            EXPECT_EQ(r.out, "f\n") << text;
            EXPECT_EQ(r.err, std::string("result ") + (request[0] == 'e' ? "3" : "4") + "\n") << text;
            EXPECT_EQ(r.status, request[0] == 'e' ? 0 : 1) << text;
        }
    }
}

}  // namespace

namespace {

using VynConformanceGotos = orvel::test::VynTextRun;

// A goto leaves the loops, switches and blocks around it: forward to a label after them, or back
// to a label before them, whose statements then run again.
TEST_F(VynConformanceGotos, GotoLeavesTheStatementsAroundIt)
{
    const char* const bodies[][2] = {
        {"int i = 0; while (i < 3) { i++; goto out; } out: printf(\"out %d\\n\", i);", "out 1\n"},
        {"int i = 0; loop { i++; if (i > 5) break; goto out; } out: printf(\"out %d\\n\", i);", "out 1\n"},
        {"int i; for (i = 0; i < 3; i++) { { goto out; } } out: printf(\"out %d\\n\", i);", "out 0\n"},
        {"for (k in 1 .. 3) { printf(\"k%d \", k); goto out; } out: printf(\"out\\n\");", "k1 out\n"},
        {"switch (1) { case 1: goto x; case 2: printf(\"two \"); } printf(\"no \"); x: printf(\"yes\\n\");", "yes\n"},
        {"int n = 0; again: n++; if (n < 3) { goto again; } printf(\"%d\\n\", n);", "3\n"},
        {"int n = 0; again: n++; { int z = n; while (1) { if (z < 3) goto again; break; } } printf(\"%d\\n\", n);",
         "3\n"},
        {"int n = 0; { a: n++; switch (n) { case 1: case 2: goto a; } printf(\"%d \", n); } printf(\"end\\n\");",
         "3 end\n"},
        {"int n = 0; for (int i = 0; i < 2; i++) { b: n++; if (n % 2) { goto b; } printf(\"%d%d \", i, n); } "
         "printf(\"\\n\");",
         "02 14 \n"},
        // a label met in an earlier round lies ahead in a later one: the goto skips to it from
        // inside a switch, a block or an inner loop
        {"int i; for (i = 0; i < 3; i++) { switch (i) { case 1: goto skip; } printf(\"%d.\", i); skip: printf(\"s\"); } "
         "printf(\"\\n\");",
         "0.ss2.s\n"},
        {"int i = 0; while (i < 3) { i++; { if (i == 2) goto skip; } printf(\"%d.\", i); skip: } printf(\"end\\n\");",
         "1.3.end\n"},
        {"int r = 0; loop { r++; if (r > 3) break; int i = 0; while (i < 5) { i++; if (r == 2 && i == 2) { goto next; } } "
         "printf(\"r%d \", i); next: } printf(\"%d\\n\", r);",
         "r5 r5 4\n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
}

// A goto forward to a label inside a later statement runs on from the label as if the statement
// had been entered there: a loop goes on with its next round, an if passes over its else part, a
// case body runs on into the next one, and the text after the statement runs.
TEST_F(VynConformanceGotos, GotoIntoAStatementRunsOnFromItsLabel)
{
    const char* const bodies[][2] = {
        {"int n = 0; goto inside; while (n < 3) { inside: n++; printf(\"%d \", n); } printf(\"end\\n\");", "1 2 3 end\n"},
        {"int n = 0; goto x; while (n < 3) { n++; printf(\"a%d\", n); x: printf(\"b%d \", n); } printf(\"e\\n\");",
         "b0 a1b1 a2b2 a3b3 e\n"},
        {"int n = 0; goto x; loop { x: n++; if (n > 2) break; } printf(\"%d\\n\", n);", "3\n"},
        {"int i; goto x; for (i = 0; i < 4; i++) { if (i == 1) continue; x: printf(\"%d\", i); } printf(\" e\\n\");",
         "023 e\n"},
        {"goto x; for (k in 1 .. 3) { x: printf(\"%d\", k); } printf(\"b\\n\");", "0123b\n"},
        {"int n = 0; goto x; while (n < 5) { n++; { x: printf(\"%d\", n); if (n == 3) break; } } printf(\" e%d\\n\", n);",
         "0123 e3\n"},
        {"int n = 0; int m = 0; goto x; while (m < 2) { m++; n = 0; while (n < 2) { n++; x: printf(\"%d%d \", m, n); } "
         "printf(\"| \"); } printf(\"e\\n\");",
         "00 01 02 | 11 12 | 21 22 | e\n"},
        // a loop met on the way to the label is only read; a goto out of the loop landed in leaves it
        {"int n = 0; goto x; while (1) { printf(\"no\"); } while (n < 2) { x: n++; printf(\"%d\", n); } printf(\" e\\n\");",
         "12 e\n"},
        {"int n = 0; goto x; while (n < 9) { x: n++; if (n == 2) goto y; } y: printf(\"%d e\\n\", n);", "2 e\n"},
        {"goto x; if (0) { x: printf(\"a\"); } printf(\"b\\n\");", "ab\n"},
        {"goto x; if (1) { x: printf(\"a\"); } else { printf(\"e\"); } printf(\"b\\n\");", "ab\n"},
        {"int n = 0; goto x; if (1) { while (n < 9) { printf(\"no\"); } } else { loop { x: n++; if (n == 3) break; } } "
         "printf(\"%d e\\n\", n);",
         "3 e\n"},
        {"goto x; switch (2) { case 1: x: printf(\"1\"); case 2: printf(\"2\"); break; case 3: printf(\"3\"); } "
         "printf(\"b\\n\");",
         "12b\n"},
        {"goto x; printf(\"no\"); { printf(\"no\"); { x: printf(\"in\"); } printf(\"after\"); } printf(\" e\\n\");",
         "inafter e\n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
    // A collection walked by for was only read: its body runs once from the label, and the walk
    // that never started ends there.
    const char* const walks[] = {
        "Int32[] a = {4, 5}; goto x; for (e in a) { x: printf(\"in \"); } printf(\"b\\n\");",
        "Int32[] a = {4, 5}; void f() { goto x; for (e in a) { x: printf(\"in \"); } printf(\"b\\n\"); } f();",
        "Table t = {1, 10, 2, 20}; void f() { goto x; for (v in t) { x: printf(\"in \"); } printf(\"b\\n\"); } f();",
        "Int32[] a = {4, 5}; void f() { Int32 g = 7; goto x; for (g in a) { x: printf(\"in \"); } printf(\"b\\n\"); } f();",
        "String s = \"abc\"; void f() { goto x; for (c in s) { x: printf(\"in \"); } printf(\"b\\n\"); } f();",
    };
    for (const char* w : walks) expect_output({{w, "in b\n"}});
}

}  // namespace

namespace {

using VynConformanceBlockLocals = orvel::test::VynTextRun;

// A declaration after a block's first statement, or a var or loc one, declares locals of that
// block: they shadow outer ones, are made anew in each round of a loop and are gone after the block.
TEST_F(VynConformanceBlockLocals, DeclarationsAfterTheFirstStatementAreTheBlocks)
{
    const char* const bodies[][2] = {
        {"{ int x = 1; { printf(\"a\"); int x = 2; printf(\"%d\", x); } printf(\"%d\\n\", x); }", "a21\n"},
        {"int i = 0; while (i < 2) { i++; printf(\"a\"); int z = i * 10, y = z + 1; printf(\"%d%d \", z, y); } "
         "printf(\"\\n\");",
         "a1011 a2021 \n"},
        {"{ printf(\"a\"); Int64 w = 5000000000; String s = \"q\"; printf(\"%d %s\\n\", int(w / 1000), s); }",
         "a5000000 q\n"},
        {"for (int i = 0; i < 2; i++) { printf(\"<\"); int d = i; { int e = d; printf(\"%d\", e); } } printf(\"\\n\");",
         "<0<1\n"},
        // var and loc declare locals of their values' types.
        {"{ var t = 5; { var t = 6; printf(\"%d\", t); } printf(\"%d\\n\", t); }", "65\n"},
        {"{ printf(\"<\"); loc q = 7, s = \"str\", d = 2.5; var e; printf(\"%d %s %.1f %d\\n\", q, s, d, e); }",
         "<7 str 2.5 0\n"},
        // In a for head V is new and takes the type of the first value or of the elements.
        {"int g = 9; for (var g in 0.5 .. 2) { printf(\"%.1f \", g); } Double[] a = {1.5, 2.5}; "
         "for (loc e in a) { printf(\"%.1f \", e); } printf(\"%d\\n\", g);",
         "0.5 1.5 1.5 2.5 9\n"},
        // A goto back over a declaration meets the same local again.
        {"int n = 0; { printf(\"<\"); a: n++; int z = n; Int64 w; printf(\"%d\", int(w)); w = 9; if (z < 3) goto a; "
         "printf(\"%d\\n\", z); }",
         "<0003\n"},
    };
    for (const auto& b : bodies) {
        expect_output({
            {b[0], b[1]},
            {std::string("void f() { ") + b[0] + " } f();", b[1]},
        });
    }
    const char* const errors[][2] = {
        {"{ printf(\"a\"); int z = 3; } printf(\"%d\\n\", z);", "undefined word \"z\""},
        {"{ var z = 3; } printf(\"%d\\n\", z);", "undefined word \"z\""},
        {"{ int z; printf(\"a\"); int z; }", "identifier \"z\" is already defined in local block"},
        {"int i = 0; while (i < 2) { i++; printf(\"a\"); int z; int z; }", "identifier \"z\" is already defined in local block"},
    };
    for (const auto& e : errors) {
        expect_report({
            {e[0], e[1]},
            {std::string("void f() { ") + e[0] + " } f();", e[1]},
        });
    }
}

// A function's parameters and first locals are variables of its outermost block: a later declaration
// there may not take their names, one in a nested block may.
TEST_F(VynConformanceBlockLocals, AFunctionsOwnNamesBelongToItsOutermostBlock)
{
    expect_report({
        {"void f() { int x = 1; int x = 2; } f();", "identifier \"x\" is already defined in local block of f"},
        {"void f() { int x = 1; printf(\"a\"); int x = 2; } f();", "identifier \"x\" is already defined in local block of f"},
        {"void f(int x) { printf(\"a\"); int x = 2; } f(1);", "identifier \"x\" is already defined in local block of f"},
        {"void f(Int64 w) { printf(\"a\"); var w = 2; } f(1);", "identifier \"w\" is already defined in local block of f"},
        {"int g(int n) { int k; k = n; Double n = 2.5; return k; }", "identifier \"n\" is already defined in local block of g"},
    });
    expect_output({
        {"void f(int x) { printf(\"%d\", x); { int x = 2; printf(\"%d\", x); } printf(\"%d\\n\", x); } f(1);", "121\n"},
        {"void f() { int x = 1; printf(\"%d\", x); { printf(\"a\"); int x = 2; printf(\"%d\", x); } printf(\"%d\\n\", x); } f();",
         "1a21\n"},
        {"void f(int x) { printf(\"%d\", x); int y = x + 1; printf(\"%d\\n\", y); } f(4);", "45\n"},
        {"#pragma can_redef(2)\nvoid f() { int x = 1; printf(\"%d\", x); int x = 2; printf(\"%d\\n\", x); } f();", "12\n"},
    });
}

}  // namespace
