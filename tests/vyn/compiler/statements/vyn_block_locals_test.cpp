// Strong locals of inner blocks through the vyn host: each leaves its block with its reference
// released, however control leaves the block.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynBlockLocals = orvel::test::VynTextRun;

// check(n) runs way n with x (and y) made in check's own function area, then prints how many
// objects' worth of memory the way gave back before check returns: the first strong reference
// takes over an object's creation count, so its release deletes the object. x and y are weak
// globals: a strong global would hold a count of its own.
const char* const kWays =
    "class Obj { Int n; }\n"
    "#pragma glob_weak(on)\n"
    "Obj x; Obj y;\n"
    "void exit_() { { strong Obj o = x; } }\n"
    "void throw_() { try { { strong Obj o = x; throw 5; } } catch (...) { } }\n"
    "void error_() { try { { strong Obj o = x; Obj z; z.n = 1; } } catch (...) { } }\n"
    "void break_() { for (Int i = 0; i < 3; i++) { strong Obj o = x; break; } }\n"
    "void continue_() { { strong Obj hold = x; for (Int i = 0; i < 3; i++) { { strong Obj o = x; if (i < 2) continue; } } } }\n"
    "void return_() { { strong Obj o = x; { Int k = 1; return; } } }\n"
    "void callee_() { { strong Obj o = x; throw 7; } }\n"
    "void call_throw_() { try { callee_(); } catch (...) { } }\n"
    "void nested_() { { strong Obj o = x; { Int k = 1; { strong Obj p = x; } } } }\n"
    "void plain_() { { Obj o = x; } }\n"
    "void assigned_() { { strong Obj o; o = x; } }\n"
    "void replaced_() { { strong Obj o = x; o = y; } }\n"
    "void selector_(Int k) { switch (k) { case 1: break; } }\n"
    "void switch_call_() { { strong Obj o = x; selector_(1); } }\n"
    "void return_in_try_() { try { { strong Obj o = x; return; } } catch (...) { } }\n"
    "void in_catch_() { try { throw 3; } catch (Int e) { strong Obj o = x; } }\n"
    "void goto_() { { strong Obj o = x; goto out; } out: printf(\"\"); }\n"
    "void rethrown_() { try { try { { strong Obj o = x; throw 4; } } catch (Obj e) { } } catch (...) { } }\n"
    "void break_plain_() { Int i = 0; while (i < 3) { i++; if (i == 2) { strong Obj o = x; { Int k = 1; break; } } } }\n"
    "void continue_plain_() { Int i = 0; loop { i++; if (i > 3) break; { strong Obj o = x; if (i < 9) continue; } } }\n"
    "void goto_in_() { Int n = 0; goto inside; { strong Obj o = x; inside: n++; } }\n"
    "void goto_across_() { { strong Obj o = x; goto across; } { Int k = 1; { strong Obj p = x; across: k++; } } }\n"
    "void check(Int way)\n"
    "{\n"
    "    Obj keep = new Obj();\n"
    "    Int size = mem_total();\n"
    "    x = new Obj();\n"
    "    size = mem_total() - size;\n"
    "    y = new Obj();\n"
    "    Int before = mem_total();\n"
    "    switch (way) {\n"
    "    case 0: exit_(); break;\n"
    "    case 1: throw_(); break;\n"
    "    case 2: error_(); break;\n"
    "    case 3: break_(); break;\n"
    "    case 4: continue_(); break;\n"
    "    case 5: return_(); break;\n"
    "    case 6: call_throw_(); break;\n"
    "    case 7: nested_(); break;\n"
    "    case 8: plain_(); break;\n"
    "    case 9: assigned_(); break;\n"
    "    case 10: replaced_(); break;\n"
    "    case 11: switch_call_(); break;\n"
    "    case 12: return_in_try_(); break;\n"
    "    case 13: in_catch_(); break;\n"
    "    case 14: goto_(); break;\n"
    "    case 15: rethrown_(); break;\n"
    "    case 16: break_plain_(); break;\n"
    "    case 17: continue_plain_(); break;\n"
    "    case 18: goto_in_(); break;\n"
    "    case 19: goto_across_(); break;\n"
    "    }\n"
    "    printf(\"%d\", (before - mem_total()) / size);\n"
    "}\n";

TEST_F(VynBlockLocals, StrongLocalsAreReleasedHoweverTheBlockIsLeft)
{
    const struct {
        int         way;
        const char* freed;
    } cases[] = {
        {0, "1"},    // the block's end
        {1, "1"},    // a throw caught in the same function
        {2, "1"},    // a machine error (null object) caught in the same function
        {3, "1"},    // break out of a loop body
        {4, "1"},    // continue: the inner block's count each round, the outer's at its end
        {5, "1"},    // return from a block inside it
        {6, "1"},    // a throw from a called function's block, caught by the caller
        {7, "1"},    // nested blocks: two counts, both released
        {8, "0"},    // a plain local holds no count
        {9, "1"},    // a strong local assigned after its declaration
        {10, "2"},   // replaced: the old object goes at once, the new one at the end
        {11, "1"},   // a called function's switch leaves the caller's block chain intact
        {12, "1"},   // return from inside a try region
        {13, "1"},   // a catch clause's own block
        {14, "1"},   // goto out of the block: the function's exit releases it
        {15, "1"},   // no clause of the inner try matches: thrown on to the outer one
        {16, "1"},   // break out of a loop whose body holds no locals: released once
        {17, "1"},   // continue in such a loop: released each round, once
        {18, "0"},   // goto into the block: its frame is built empty, the exit releases nothing
        {19, "1"},   // goto out of one block into another: the first released, the second built empty
    };
    for (const auto& c : cases) {
        Run r = vyn(std::string(kWays) + "check(" + std::to_string(c.way) + ");");
        EXPECT_EQ(r.out, c.freed) << "way " << c.way << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << "way " << c.way;
    }
}

// Blocks entered and left by inline code: whichever way a block's entry or exit is reached, its
// locals keep what the runtime words would give them, and no frame is left behind (the loops
// run long enough that a frame left per round would overflow the machine stack).
TEST_F(VynBlockLocals, InlineBlockCodeKeepsEveryWayRight)
{
    const char* const helpers = "Int f(Int x) { return x * 10; } Int deep(Int n) { if (n == 0) return 1; Int a = deep(n - 1); return a + 1; }\n";
    expect_output({
        // A loop's body is entered again while open: its locals keep their values. A block left by
        // continue, and a later declaration's block in a body without locals of its own, are left
        // at the round's end: the next round's start afresh.
        {"void k() { Int i = 0; while (i < 3) { Int x; x++; i++; printf(\"%d \", x); }\n"
         "  for (Int j = 0; j < 3; j++) { if (j >= 0) { Int a; a++; printf(\"%d \", a); continue; } }\n"
         "  for (Int j = 0; j < 3; j++) { printf(\"\"); Int b; b++; printf(\"%d \", b); } } k();",
         "1 2 3 1 1 1 1 1 1 "},
        // goto back before a block from inside it leaves it; goto out of a block and on.
        {"void g() { Int n = 0; again: { Int k; k++; n++; printf(\"%d \", k); if (n < 3) goto again; }\n"
         "  Int m = 0; for (Int i = 0; i < 3; i++) { { Int z = i; if (z == 1) goto next; m += z; } next: m += 10; }\n"
         "  printf(\"%d\", m); } g();",
         "1 1 1 32"},
        // Cells added after code ran in the block: all of them are there from the entry on,
        // also across calls in the initial values, and past 16 cells.
        {std::string(helpers) +
             "void v() { { Int a = f(1), b = deep(50) + a, c, d = f(b); Int64 e = 7; printf(\"%d %d %d %d %d \", a, b, c, d, (Int)e); }\n"
             "  { Int a1 = 1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17 = f(2), a18 = deep(20);\n"
             "    printf(\"%d %d %d \", a1, a17, a18); }\n"
             "  for (Int r = 0; r < 2; r++) { if (r >= 0) { Int32 big[20]; big[3] = 5 + r; Int x = deep(3); Int32 more[18]; more[17] = x;\n"
             "    printf(\"%d %d %d \", big[3], x, more[17]); } } } v();",
         "10 61 0 610 7 1 20 21 5 4 4 6 4 4 "},
        // Loops whose bodies never run; nested blocks left together; blocks side by side.
        {"void n(Int c) { for (Int i = 0; i < c; i++) { Int a = i; } while (c > 5) { Int b = c; c--; }\n"
         "  { Int x = c; { Int y = x + 1; printf(\"%d \", y); } } { Int z = c + 2; printf(\"%d \", z); } }\n"
         "n(0); n(7);",
         "1 2 6 7 "},
        // The way past a block (its if's false jump) comes with ESI holding a far local's slot: the
        // next block's entry loads the task pointer again.
        {"void far(Int c) {\n"
         "  Int l0, l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11, l12, l13, l14, l15, l16, l17, l18, l19;\n"
         "  Int l20, l21, l22, l23, l24, l25, l26, l27, l28, l29, l30, l31, l32, l33, l34, l35, l36, l37, l38, l39 = c;\n"
         "  if (l39 > 0) { Int a = 1; printf(\"a%d \", a); } { Int b = 2; printf(\"b%d \", b); } }\n"
         "far(1); far(0);",
         "a1 b2 b2 "},
        // A loop body's end drops the blocks a continue left open and its later declarations' blocks,
        // so the next round's blocks get frames of their own.
        {"Int f(Int x) { return x; }\n"
         "void b1(Int n) { Int s = 0; for (Int i = 0; i < n; i++) { Int x = i; if (x & 1) { Int y = 7; continue; }\n"
         "  { Int p, q, r = 9; f(1); s += p + q + r; } } printf(\"%d \", s); }\n"
         "void b2(Int n) { Int s = 0; for (Int i = 0; i < n; i++) { Int x = i; s += x; Int z = x * 2; s += z; } printf(\"%d\", s); }\n"
         "b1(10); b2(10);",
         "45 135"},
        // A break out of a loop without blocks of its own leaves its inner block's frame: the outer
        // loop body's end drops it before the next round's block.
        {"void z() { for (Int i = 0; i < 3; i++) { Int x = i; if (i > 0) { Int p; printf(\"%d \", p); }\n"
         "  while (1) { if (1) { Int a = 5; break; } } } } z();",
         "0 0 "},
        // Many rounds through blocks entered without a test, and through one left by continue
        // each round (its frame dropped by the continue, built again the next round).
        {"Int s(Int n) { Int t = 0; for (Int i = 0; i < n; i++) { if (i & 1) { Int p = i; { Int q = p & 2; t += q; } }\n"
         "  { Int r = 1; t += r; } } return t; }\n"
         "Int c(Int n) { Int t = 0; for (Int i = 0; i < n; i++) { if (i >= 0) { Int a; a++; t = a; continue; } } return t; }\n"
         "printf(\"%d %d\", s(3000000), c(3000000));",
         "4500000 1"},
    });
}

// Element code's refused way returns with the task pointer still in ESI, so inline block exits
// after it use that pointer: taken every round (index checks off since the functions were
// compiled), the blocks still leave blk_lev and the block chain right for the next rounds, for a
// throw caught after them and for later blocks; with checks on its report comes from inside the block.
TEST_F(VynBlockLocals, BlockExitsAfterRefusedElementCode)
{
    const char* const kOff = "Int32[3] b = new Int32[3]; b[1] = 4;\n#pragma chk_index(off)\nInt32 z[1]; z[0] = 0;\n";
    static const struct {
        const char* functions;
        const char* call;
        const char* out;
    } kCases[] = {
        // Nested blocks left together, a block side by side, many rounds (a frame left per round
        // would overflow the machine stack).
        {"Int s(Int32[3] a, Int n) { Int t = 0; for (Int i = 0; i < n; i++) {\n"
         "  if (a[1] > 0) { Int p = a[3] * 0 + 1; { Int q = a[i % 2 + 3] * 0 + p; t += q; } }\n"
         "  { Int r = a[1]; t += r; } } return t; }\n",
         "printf(\"%d\", s(b, 200000));", "1000000"},
        // A throw from a block after the refused way, caught in the function; a later block's locals.
        {"Int s(Int32[3] a) { Int t = 0; for (Int i = 0; i < 3; i++) { { Int p = a[5] * 0 + i; t += p; } }\n"
         "  try { { Int u = a[4] * 0; { Int v = a[1] + u; throw v + 7; } } } catch (Int e) { t += e; }\n"
         "  { Int w; t += w * 100; } return t; }\n",
         "printf(\"%d\", s(b));", "14"},
        // The swap of a sort, its index one past the end every round.
        {"Int s(Int32[3] a, Int n) { Int c = 0; for (Int j = 0; j < n; j++) {\n"
         "  if (a[j % 3 + 1] * 0 == 0) { Int t = a[3] * 0; a[2] = a[1] + t; c++; } } return c + a[2]; }\n",
         "printf(\"%d\", s(b, 1000));", "1004"},
    };
    for (const auto& c : kCases) {
        std::string text = std::string(c.functions) + kOff + c.call;
        expect_output({{text.c_str(), c.out}});
    }
    expect_report({
        {"void f(Int j) { Int32 a[3]; for (Int i = 0; i < 2; i++) { { Int t = a[j]; a[j] = t + 1; } } } f(2); f(3);",
         "array index (3) is more then maximum (2)"},
        {"Int f(Int j) { Int32 a[3]; Int s = 0; try { { Int t = a[j]; s = t; } } catch (...) { s = -1; }\n"
         " { Int u = a[j + 1]; s += u; } return s; } f(1); f(2);",
         "array index (3) is more then maximum (2)"},
    });
}

// Blocks whose code calls nothing but the refused ways of element code build their frames and
// leave blk_lev and the block chain to those ways: a sort's swap at every element width; locals
// that start at 0 every round, over many rounds with the machine stack where it was; blocks after
// them entered with a level test (a call in them) that start afresh, also when the refused ways
// return (index checks off since the functions were compiled); errors reported from inside them,
// or caught by a try around them, with the blocks after the catch right.
TEST_F(VynBlockLocals, BlocksCallingOnlyRefusedElementCode)
{
    for (const char* type : {"UInt8", "Int16", "Int32", "Int64", "Double"}) {
        std::string t(type);
        std::string text = "void sort() { " + t + " a[6]; Int x = 7; for (Int i = 0; i < 6; i++) { x = (x * 13 + 5) % 31; a[i] = " + t + "(x); }\n"
                           " for (Int i = 0; i < 5; i++) { for (Int j = 0; j < 5 - i; j++) {\n"
                           "  if (a[j] > a[j + 1]) { " + t + " v = a[j]; a[j] = a[j + 1]; a[j + 1] = v; } } }\n"
                           " for (Int i = 0; i < 6; i++) { printf(\"%d \", (Int)a[i]); } } sort();";
        expect_output({{text.c_str(), "2 3 4 13 19 26 "}});
    }
    const char* const kOff = "Int32[3] b = new Int32[3]; b[1] = 4;\n#pragma chk_index(off)\nInt32 z[1]; z[0] = 0;\n";
    const std::string returning =
        std::string("Int s(Int32[3] a, Int n) { Int c = 0; for (Int j = 0; j < n; j++) {\n"
                    "  if (j >= 0) { Int t; t += a[3] * 0 + a[j % 2 + 4] * 0 + a[1]; c += t; } { Int u; c += u; u = 1000; printf(\"\"); } }\n"
                    "  try { if (c > 0) { Int v = a[7] * 0 + 2; throw v; } } catch (Int e) { c += e; } { Int w; c += w; w = 5; printf(\"\"); } return c; }\n") +
        kOff + "printf(\"%d\", s(b, 200000));";
    expect_output({
        {"Int where() { Int x = 1; Int* p = &x; return (Int)p; }\n"
         "Int f(Int n) { Int32 a[4]; Int64 e[2]; Int s = 0; for (Int i = 0; i < n; i++) {\n"
         "  if (i >= 0) { Int p; Int64 q; p += a[i & 3] * 0 + 1; q = e[i & 1]; e[(i + 1) & 1] = q; s += p; p = 7; } { Int z; s += z; z = 9; } } return s; }\n"
         "Int w = where(); printf(\"%d %d\", f(300000), where() - w);",
         "300000 0"},
        {returning.c_str(), "800002"},
        {"Int f(Int j) { Int32 a[3]; Int s = 0; try { if (j > 0) { Int t = a[j]; s = t + 1; } } catch (...) { s = -1; }\n"
         " { Int u; s += u; u = 3; printf(\"\"); } return s; } printf(\"%d %d %d\", f(1), f(5), f(2));",
         "1 -1 1"},
    });
    expect_report({
        {"void f(Int j) { Int32 a[3]; for (Int i = 0; i < 2; i++) { if (i >= 0) { Int t = a[j + i]; a[j] = t; } } } f(2);",
         "array index (3) is more then maximum (2)"},
        {"Int f(Int j) { Int16 a[3]; Int s = 0; if (j < 5) { Int64 t; t = a[j - 1]; s = (Int)t; } return s; } f(1); f(0);",
         "array index (-1) is negative"},
        {"Double f(Int j) { Double q[2]; Double s = 0; if (j > 0) { Double t = q[j]; s = t; } return s; } f(1); f(2);",
         "array index (2) is more then maximum (1)"},
        {"void f(Int j) { UInt8[4] n = NULL; if (j > 0) { Int t = n[j]; } } f(1);", "NULL pointer"},
    });
}

// break, continue and goto leave the blocks they come from down to the level where they land
// (a loop's body for continue, around the loop for break, the label's blocks for goto), also where
// the loop's body and head hold no locals: a later block at the same depth gets a frame of its own
// (its locals start at 0). A goto into a block builds the block's frame (its locals start at 0).
TEST_F(VynBlockLocals, BreakContinueAndGotoLeaveTheirBlocks)
{
    expect_output({
        // break out of blocks in loops without locals: while, loop, a range over an outer local.
        {"void w() { Int w = 0; while (w < 3) { w++; if (w == 2) { Int a = 4; Int b = 8; break; } }\n"
         "  { Int p, q, r = 9; printf(\"%d %d %d \", p, q, r); } }\n"
         "void l() { Int n = 0; loop { n++; if (n > 2) { Int a = 4; { Int b = 8; break; } } } { Int p, q; printf(\"%d %d \", p, q); } }\n"
         "void r() { Int x; for (x in 1 .. 5) { if (x == 3) { Int a = 6; break; } } { Int p; printf(\"%d %d\", x, p); } }\n"
         "w(); l(); r();",
         "0 0 9 0 0 3 0"},
        // continue: the block it leaves starts afresh each round; labelled forms across nested loops;
        // a switch inside a loop; the one-jump `if (C) continue;` inside a block.
        {"void c() { for (Int j = 0; j < 3; j++) { if (j >= 0) { Int a; a++; printf(\"%d \", a); continue; } } }\n"
         "void o() { Int i = 0; outer: while (i < 3) { i++; loop { { Int a; a += 5; printf(\"%d \", a); continue outer; } } } }\n"
         "void s() { Int i = 0; while (i < 3) { i++; switch (i) { default: { Int a; a += 2; printf(\"%d \", a); continue; } } }\n"
         "  { Int p; printf(\"%d \", p); } }\n"
         "void f() { for (Int i = 0; i < 3; i++) { Int x = i; if (x >= 0) { Int y; y++; printf(\"%d \", y); if (x >= 0) continue; } } }\n"
         "c(); o(); s(); f();",
         "1 1 1 5 5 5 2 2 2 0 1 1 1 "},
        {"void b() { Int i = 0; outer: while (i < 5) { i++; while (1) { if (i == 2) { Int a = 7; break outer; } break; } }\n"
         "  { Int p; printf(\"%d %d \", i, p); } }\n"
         "void s() { Int i = 0; while (i < 2) { i++; switch (i) { case 1: { Int a = 3; break; } } { Int p; printf(\"%d \", p); p = 5; } } }\n"
         "b(); s();",
         "2 0 0 0 "},
        // A later declaration's block in a loop body without locals of its own goes at the round's
        // end: the next round's first block gets a frame of its own (also in debug code).
        {"void a() { for (Int i = 0; i < 2; i++) { { Int p; printf(\"%d \", p); p = 7; } Int z = 4; } }\n"
         "#pragma debug(on)\n"
         "void d() { for (Int i = 0; i < 2; i++) { for (Int j = 0; j < 2; j++) { { Int p; printf(\"%d \", p); p = 7; } } Int z = 4; } }\n"
         "#pragma debug(off)\n"
         "a(); d();",
         "0 0 0 0 0 0 "},
        // goto out of a block, into one (forward, nested, into a loop body), back into a closed one.
        {"void h() { { { Int a = 4; goto out; } } out: { Int p; printf(\"%d \", p); } }\n"
         "void k() { goto inside; { Int a = 5; inside: printf(\"%d \", a); } }\n"
         "void n() { Int n = 0; goto inside; while (n < 3) { Int a = 5; { Int b = 6; inside: n++; printf(\"%d %d \", a, b); } } }\n"
         "void m() { Int n = 0; { Int a = 3; back: n++; printf(\"%d \", a); } if (n < 2) goto back; }\n"
         "h(); k(); n(); m();",
         "0 0 0 0 5 6 5 6 3 0 "},
        // 100,000 rounds through blocks left by break, continue and goto: the machine stack (a
        // called function's local's address) stays where it was.
        {"Int where() { Int x = 1; Int* p = &x; return (Int)p; }\n"
         "Int first = 0; Int last = 0;\n"
         "void t() { Int n = 0;\n"
         "  for (Int i = 0; i < 100000; i++) { if (i == 1) first = where(); last = where();\n"
         "    while (1) { if (i >= 0) { Int a = i; break; } } if (i & 1) { Int b = 1; continue; } { Int c = 2; n += c; } }\n"
         "  printf(\"%d %d \", n, first - last); }\n"
         "void u() { Int n = 0; Int i = 0;\n"
         "  while (i < 100000) { i++; if (i == 2) first = where(); last = where();\n"
         "    switch (i & 3) { case 1: { Int a = 1; n += a; continue; } case 2: { Int b = 2; n += b; break; } }\n"
         "    lbl: loop { { Int d = 4; if (i & 1) break lbl; n += d; break; } } }\n"
         "  printf(\"%d %d \", n, first - last); }\n"
         "void v() { Int n = 0; Int i = 0;\n"
         "  while (i < 100000) { i++; if (i == 2) first = where(); last = where();\n"
         "    { Int a = i; if (a & 1) goto skip; n += 1; } skip: { Int q; n += q; } }\n"
         "  printf(\"%d %d\", n, first - last); }\n"
         "t(); u(); v();",
         "100000 0 275000 0 50000 0"},
        // goto out of try regions (back before one, out of its blocks, out of a catch clause): the
        // regions close, the blocks go; many rounds keep the machine stack where it was.
        {"void a() { Int n = 0; back: n++; try { { Int z = 4; if (n < 3) goto back; printf(\"%d \", n); } } catch (...) { }\n"
         "  { Int p; printf(\"%d \", p); } }\n"
         "void b() { Int n = 0; { Int q = 1; try { again: n++; { Int z = 4; if (n < 3) goto again; } printf(\"%d \", n); throw 1; }\n"
         "  catch (...) { printf(\"c \"); } } { Int p; printf(\"%d \", p); } }\n"
         "void c() { try { { Int a = 4; throw 2; } } catch (Int e) { { Int k = 3; goto out; } } out: { Int p; printf(\"%d \", p); } }\n"
         "Int where() { Int x = 1; Int* p = &x; return (Int)p; }\n"
         "void d() { Int i = 0; Int f = 0; Int l = 0; while (i < 1000) { i++; if (i == 2) f = where(); l = where();\n"
         "  try { { Int z = 4; goto next; } } catch (...) { } next: i += 0; } printf(\"%d\", f - l); }\n"
         "a(); b(); c(); d();",
         "3 0 3 c 0 0 0"},
        // Top level: blocks there keep their cells in the top-level area.
        {"Int w = 0; while (w < 3) { w++; if (w == 2) { Int a = 4; Int b = 8; break; } }\n"
         "{ Int p, q, r = 9; printf(\"%d %d %d\", p, q, r); }",
         "0 0 9"},
    });
}

// A goto cannot come into a try region (its try frame is made at its start) nor into a catch
// clause (its argument comes from the throw).
TEST_F(VynBlockLocals, GotoIntoATryRegionOrCatchClauseIsRefused)
{
    expect_report({
        {"void e() { goto inside; try { inside: printf(\"x\"); } catch (...) { } } e();", "'goto' into a 'try' region"},
        {"void e() { Int n = 0; try { inside: n++; } catch (...) { } if (n < 2) goto inside; } e();", "'goto' into a 'try' region"},
        {"void e() { goto inside; try { throw 1; } catch (Int x) { inside: printf(\"x\"); } } e();", "'goto' into a 'catch' clause"},
    });
}

TEST_F(VynBlockLocals, StrongNeedsAnObjectType)
{
    Run r = vyn("void f() { { strong Int k = 1; } } f();");
    EXPECT_NE(r.out.find("Object of type \"Int32\" can't be 'inline', 'strong', 'weak'"), std::string::npos) << r.out << r.err;
}

}  // namespace
