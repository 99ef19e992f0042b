// Loops of function bodies: a turn runs the body, the step and the test copied to the bottom, which
// jumps back while true; continue, break, labels, goto and block exits keep their meaning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynLoops = orvel::test::VynTextRun;

TEST_F(VynLoops, EveryFormKeepsItsMeaning)
{
    expect_output({
    // continue and break in each form, loops whose test is false at once, conditions and steps
    // with side effects counted, empty bodies
    {
        "Int32 n = 0;\n"
        "Int32 tick() { n++; return n; }\n"
        "void f()\n"
        "{\n"
        "    Int32 i; Int32 s = 0;\n"
        "    for (i = 0; i < 10; i++) { if (i == 2) continue; if (i == 7) break; s += i; }\n"
        "    printf(\"for %d %d\\n\", i, s);\n"
        "    i = 0; s = 0;\n"
        "    while (i < 10) { i++; if (i == 3) continue; if (i == 8) break; s += i; }\n"
        "    printf(\"while %d %d\\n\", i, s);\n"
        "    i = 0; s = 0;\n"
        "    loop { i++; if (i == 4) continue; if (i > 9) break; s += i; }\n"
        "    printf(\"loop %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (Int32 k in 1 .. 9) { if (k == 3) continue; if (k == 8) break; s += k; }\n"
        "    printf(\"range %d\\n\", s);\n"
        "    s = 0;\n"
        "    for (Int32 k in 5 .. 2) { s += 100; }\n"
        "    for (i = 5; i < 2; i++) { s += 1000; }\n"
        "    while (s > 0) { s += 1; }\n"
        "    printf(\"none %d %d\\n\", s, i);\n"
        "    n = 0; s = 0;\n"
        "    for (i = 0; tick() < 5; i += tick()) { s += i; }\n"
        "    printf(\"counted %d %d %d\\n\", n, i, s);\n"
        "    n = 0; i = 0;\n"
        "    while (tick() < 4) { i += 10; }\n"
        "    printf(\"while counted %d %d\\n\", n, i);\n"
        "    n = 0;\n"
        "    for (i = 0; i < 3; i++) { } while (tick() < 6) { } for (;;) { if (tick() > 9) break; }\n"
        "    printf(\"empty %d %d\\n\", i, n);\n"
        "}\n"
        "f();\n"
        , "for 7 19\nwhile 8 25\nloop 10 41\nrange 25\nnone 0 5\ncounted 5 6 2\nwhile counted 4 30\nempty 3 10\n"},
    // labelled break and continue across nested loops, block locals in bodies, a switch inside a loop
    {
        "void f()\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    outer: for (Int32 i = 0; i < 6; i++) {\n"
        "        for (Int32 j = 0; j < 6; j++) {\n"
        "            if (j == i) continue outer;\n"
        "            if (i == 5) break outer;\n"
        "            s += i * 10 + j;\n"
        "        }\n"
        "    }\n"
        "    printf(\"%d\\n\", s);\n"
        "    s = 0;\n"
        "    Int32 a = 0;\n"
        "    w: while (a < 5) {\n"
        "        a++;\n"
        "        Int32 b = 0;\n"
        "        loop { b++; if (b > a) continue w; if (a == 4) break w; s += b; }\n"
        "    }\n"
        "    printf(\"%d %d\\n\", a, s);\n"
        "    s = 0;\n"
        "    for (Int32 i = 0; i < 4; i++) { Int32 t = i * 2; for (Int32 k = 0; k < t; k++) { Int32 u = k; s += u; } }\n"
        "    printf(\"%d\\n\", s);\n"
        "    s = 0;\n"
        "    for (Int32 i = 0; i < 20; i++) { switch (i % 4) { case 0: continue; case 1: s += 1; break; default: s += 10; } s += 100; }\n"
        "    printf(\"%d\\n\", s);\n"
        "}\n"
        "f();\n"
        , "310\n4 10\n22\n1605\n"},
    // goto out of nested loops and back before a loop
    {
        "void f(Int32 m)\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    for (Int32 i = 0; i < 10; i++) { Int32 t = i; while (t > 0) { t--; s++; if (s > m) goto done; } }\n"
        "    printf(\"all %d\\n\", s);\n"
        "    return;\n"
        "done:\n"
        "    printf(\"out %d\\n\", s);\n"
        "}\n"
        "f(7); f(100);\n"
        "void g()\n"
        "{\n"
        "    Int32 i = 0;\n"
        "again:\n"
        "    i++;\n"
        "    for (Int32 k = 0; k < 3; k++) { if (i < 3) goto again; }\n"
        "    printf(\"%d\\n\", i);\n"
        "}\n"
        "g();\n"
        , "out 8\nall 45\n3\n"},
    // conditions of every kind copied to the bottom: short-circuit calls, 64-bit, double, string and
    // element tests, two variables stepped by a comma list, a step that calls
    {
        "Int32 calls = 0;\n"
        "Int32 c(Int32 v) { calls++; return v; }\n"
        "String s = \"\";\n"
        "void f()\n"
        "{\n"
        "    Int32 i = 0; Int32 t = 0;\n"
        "    while (c(i) < 5 && c(1)) { i++; }\n"
        "    printf(\"%d %d\\n\", i, calls);\n"
        "    calls = 0;\n"
        "    for (i = 0; c(i) > 30 || c(i) < 4; i++) { t += i; }\n"
        "    printf(\"%d %d %d\\n\", i, t, calls);\n"
        "    Int64 w = 5000000000;\n"
        "    Int32 k = 0;\n"
        "    while (w > 4999999990) { w--; k++; }\n"
        "    Double d = 0;\n"
        "    for (; d < 2.5; d += 0.5) { k++; }\n"
        "    printf(\"%d\\n\", k);\n"
        "    while (s != \"xxx\") { s += \"x\"; }\n"
        "    printf(\"%s\\n\", s);\n"
        "    UInt8[4] b = {1, 2, 3, 0};\n"
        "    Int32 j = 0;\n"
        "    while (b[j]) { j++; }\n"
        "    printf(\"%d\\n\", j);\n"
        "    Int32 q = 0;\n"
        "    for (Int32 x = 0, y = 10; x < y; x++, y--) { q += x * y; }\n"
        "    printf(\"%d\\n\", q);\n"
        "    for (i = 0; i < 100; i = i + c(7)) { }\n"
        "    printf(\"%d\\n\", i);\n"
        "}\n"
        "f();\n"
        , "5 11\n4 6 10\n15\nxxx\n3\n70\n105\n"},
    // if (C) break; and if (C) continue; as one jump taken when C holds: in each form, braced, with a
    // label, beside an else (not fused), in a switch, in a try, past a block local, last in a body
    {
        "Int32 calls = 0;\n"
        "Int32 c(Int32 v) { calls++; return v; }\n"
        "void f()\n"
        "{\n"
        "    Int32 i = 0; Int32 s = 0;\n"
        "    loop { i++; if (i > 6) break; if (i == 2) continue; s += i; }\n"
        "    printf(\"loop %d %d\\n\", i, s);\n"
        "    i = 0; s = 0;\n"
        "    while (i < 100) { i++; if (c(i) == 5) break; if (c(i) & 1) continue; s += i; }\n"
        "    printf(\"while %d %d %d\\n\", i, s, calls);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 10; i++) { if (i == 3) { continue; } if (i == 8) { break; } s += i; }\n"
        "    printf(\"for %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    outer: for (Int32 a = 0; a < 5; a++) { for (Int32 b = 0; b < 5; b++) { if (b > a) continue outer; if (a == 4) break outer; s += b; } }\n"
        "    printf(\"labels %d\\n\", s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 6; i++) { if (i == 4) break; else s += 10; s += 1; }\n"
        "    printf(\"else %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 6; i++) { switch (i) { case 2: if (s > 0) break; s += 100; default: s += 1; } }\n"
        "    printf(\"switch %d\\n\", s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 6; i++) { try { if (i == 3) break; s += 1; } catch (...) { } }\n"
        "    printf(\"try %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 6; i++) { Int32 k = i * 2; if (k == 6) continue; if (k > 8) break; s += k; }\n"
        "    printf(\"block %d %d\\n\", i, s);\n"
        "    s = 0;\n"
        "    for (i = 0; i < 4; i++) { s += 1; if (i < 10) continue; }\n"
        "    printf(\"last %d %d\\n\", i, s);\n"
        "}\n"
        "f();\n"
        , "loop 7 19\nwhile 5 6 9\nfor 8 25\nlabels 10\nelse 4 44\nswitch 5\ntry 3 3\nblock 5 14\nlast 4 4\n"},
    });
}

// Ranges over 64-bit, double and byte variables step by one of the variable's own kind (a 32-bit
// 1 added to a 64-bit variable took a cell too many: "stack empty").
TEST_F(VynLoops, RangesStepInTheVariablesKind)
{
    expect_output({
        {"Int64 g; void f() { Int32 s = 0; Int32 t = 0; for (Int64 w in 3000000000 .. 3000000003) { s += 1; } "
         "for (g in 3 .. 5) { t += 1; } printf(\"%d %d\\n\", s, t); } f();", "4 3\n"},
        {"void f() { Double s = 0; for (Double d in 0.5 .. 3) { s += d; } Int32 b = 0; for (UInt8 c in 250 .. 254) { b += c; } "
         "printf(\"%g %d\\n\", s, b); } f();", "4.5 1260\n"},
    });
}

// A for loop's limit computed from locals (n - 1 - i) is computed once a loop when nothing can
// write those locals while it runs; every write still counts: the body's or the step's own, a
// store through an array made to point at the local later in an outer loop or after a goto back,
// a call. Nested loops that may keep their limits, and a report from inside one, alike.
TEST_F(VynLoops, ComputedLimitsSeeEveryWriteOfTheirLocals)
{
    expect_output({
        {"void f() { Int n = 8; Int s = 0;\n"
         "  for (Int i = 0; i < 3; i++) {\n"
         "    for (Int j = 0; j < n - 1 - i; j++) { s += j; if (j == 2) n--; if (j == 0) continue; if (j > 9) break; } }\n"
         "  Int d = 5; Int t = 0; for (Int j = 0; j < d + 1; j = j + 2) { t += j; d = d + 1; if (j > 20) break; }\n"
         "  Int e = 5; Int u = 0; for (Int j = 0; j < e + 1; j++, e--) { u += j; }\n"
         "  printf(\"%d %d %d %d %d %d\\n\", s, n, t, d, u, e); } f();",
         "24 5 30 11 3 2\n"},
        {"void f() { Int m = 6; Int a[3]; Int s = 0;\n"
         "  for (Int i = 0; i < 2; i++) {\n"
         "    for (Int j = 0; j < m - 1; j++) { s += j; a[0] = 3; }\n"
         "    Int* p = &m; a = p; }\n"
         "  printf(\"%d %d\\n\", s, m); } f();",
         "11 3\n"},
        {"void f() { Int k = 0; Int b[3]; Int c = 6; Int s = 0;\n"
         "again:\n"
         "  for (Int j = 0; j < c - 1; j++) { s += j; b[0] = 3; }\n"
         "  if (k == 0) { k = 1; b = &c; goto again; }\n"
         "  printf(\"%d %d\\n\", s, c); } f();",
         "11 3\n"},
        {"Int g = 10; Int calls = 0; void h() { calls++; g--; }\n"
         "void f() { Int n = 10; Int s = 0; Int a[10];\n"
         "  for (Int i = 0; i < n - 8; i++) { for (Int j = 0; j < n - 1 - i; j++) {\n"
         "    a[j] = j; for (Int q = 0; q < n - j - 1; q++) { s++; } } }\n"
         "  for (Int j = 0; j < g - 1; j++) { h(); s += a[j]; }\n"
         "  printf(\"%d %d %d\\n\", s, g, calls); } f();",
         "99 5 5\n"},
        {"Int calls = 0; Int h(Int v) { calls++; return v * 2; }\n"
         "void f() { Int n = 6; Int s = 0;\n"
         "  for (Int i = 0; i < 3; i++) { for (Int j = 0; j < n - i - 1; j++) { s += h(j); } }\n"
         "  printf(\"%d %d\\n\", s, calls); } f();",
         "38 12\n"},
        {"catch (String e) { printf(\"caught\\n\"); }\n"
         "void f() { Int n = 4; Int a[4]; Int s = 0;\n"
         "  for (Int i = 0; i < 2; i++) { for (Int j = 0; j < n + 1 - i; j++) { s += a[j] + 1; } printf(\"turn %d\\n\", i); }\n"
         "  printf(\"%d\\n\", s); } f(); printf(\"after\\n\");",
         "caught\nafter\n"},
    });
    expect_report({
        {"void f(Int n) { Int a[4]; Int s = 0;\n"
         "  for (Int i = 0; i < 2; i++) { for (Int j = 0; j < n - i; j++) { s += a[j]; } } } f(4); f(5);",
         "array index (4) is more then maximum (3)"},
    });
}

// A catch function takes the report of a loop or switch cut short inside another loop: the statement
// ends there, and a continue or break after it belongs to the loops around (they were sent to the
// ended statement, long gone: a report of no loop, or a crash).
TEST_F(VynLoops, StatementEndedByATakenReportLeavesItsLoopsTheirTransfers)
{
    for (const char* cut : {"while (n) nobrace;", "loop nobrace;", "switch (n) nobrace;",
                            "for (Int32 k = 0; k < 2; k++ { }", "for (Int32 k in 1 .. 2 { }"}) {
        std::string text = std::string("catch (String e) { printf(\"caught %s\\n\", e); } void f() { Int32 n = 0; ") +
                           "outer: for (Int32 i = 0; i < 3; i++) { " + cut + " { Int32 a = 1; { Int32 b = 2; if (a) continue; " +
                           "continue outer; } } for (Int32 j = 0; j < 2; j++) { if (n) break; } } } printf(\"after\\n\");";
        Run r = vyn(text);
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_NE(r.out.find("caught"), std::string::npos) << text;
        EXPECT_EQ(r.out.find("outside"), std::string::npos) << text << "\n" << r.out;
        EXPECT_NE(r.out.find("after\n"), std::string::npos) << text << "\n" << r.out;
    }
}

// Under debug code the copied test carries its line records and still counts its calls once a turn.
TEST_F(VynLoops, DebugCodeLoopsRunAlike)
{
    expect_output({{
         "#pragma debug(on)\n"
         "Int32 calls = 0;\n"
         "Int32 c(Int32 v) { calls++; return v; }\n"
         "void f()\n"
         "{\n"
         "    Int32 s = 0;\n"
         "    for (Int32 i = 0; c(i) < 5; i++) { if (i == 1) continue; s += i; }\n"
         "    Int32 j = 0;\n"
         "    while (j < 3 && c(j) >= 0) { j++; }\n"
         "    printf(\"%d %d %d\\n\", s, j, calls);\n"
         "}\n"
         "f();\n"
        , "9 3 9\n"}});
}

// A loop whose condition is a constant that holds runs no test; break, continue, return, goto and
// a throw still leave it or turn it as written.
TEST_F(VynLoops, ConstantTrueLoopsKeepTheirTransfers)
{
    expect_output({
        {"Int32 f() { Int32 i = 0; Int32 s = 0; while (1) { i++; if (i == 3) continue; if (i > 6) break; s += i; } "
         "return s * 100 + i; } printf(\"%d\\n\", f());", "1807\n"},
        {"Int32 f() { Int32 i = 0; for (; 1; i++) { if (i == 2) continue; if (i == 5) break; } Int32 j = 0; "
         "for (;;) { if (++j > 3) break; } return i * 10 + j; } printf(\"%d\\n\", f());", "54\n"},
        {"Int32 f(Int32 n) { Int32 i = 0; while (-1) { i++; if (i == n) return i * 2; } return -5; } "
         "printf(\"%d %d\\n\", f(4), f(9));", "8 18\n"},
        {"Int32 f() { Int32 s = 0; outer: while (1) { s++; while (1) { s += 10; if (s > 50) break outer; "
         "if (s % 3) continue outer; } } return s; } printf(\"%d\\n\", f());", "54\n"},
        {"Int32 f() { Int32 i = 0; while (1) { i++; if (i == 4) goto done; } done: return i; } printf(\"%d\\n\", f());",
         "4\n"},
        {"Int32 g(Int32 n) { Int32 i = 0; while (1) { i++; if (i == n) throw 7; } return 0; } "
         "void f() { Int32 r = 0; try { r = g(3); } catch (Int e) { printf(\"caught %d\\n\", e); } printf(\"%d\\n\", r); } f();",
         "caught 7\n0\n"},
        {"Int32 f() { Int32 i = 0; Int32 s = 0; while (1) { Int32 k = i * 2; i++; if (k > 6) break; s += k; } return s; } "
         "printf(\"%d\\n\", f());", "12\n"},
    });
}

// One listed instruction: its address, mnemonic and the target of a relative jump (0 when none).
struct Instruction {
    std::uint32_t address = 0, target = 0;
    std::string   mnemonic;
    std::string   operand;   // the first, as listed ("esi,")
};

// The instructions listed under the function's name.
std::vector<Instruction> listed_(const std::string& out, const std::string& name)
{
    std::vector<Instruction> code;
    std::istringstream in(out);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == name + ":") inside = true;
        else if (inside && line.empty()) break;
        else if (inside && line.size() > 40) {
            Instruction i;
            i.address = std::uint32_t(std::strtoul(line.substr(0, 8).c_str(), nullptr, 16));
            std::istringstream words(line.substr(31));
            words >> i.mnemonic;
            std::string operand;
            words >> operand;
            i.operand = operand;
            if (i.mnemonic[0] == 'j' && !operand.empty() && operand.back() == 'h')
                i.target = std::uint32_t(std::strtoul(operand.c_str(), nullptr, 16));
            code.push_back(i);
        }
    }
    return code;
}

// Each loop has one backward conditional jump, and from its target to it runs no nop and no other
// jump.
TEST_F(VynLoops, ATurnRunsOneConditionalJump)
{
    Run r = vyn("#pragma pr_asm(1)\n"
                "Int32 f(Int32 n) { Int32 s = 0; for (Int32 i = 0; i < n; i++) { s += i; } return s; }\n"
                "Int32 w(Int32 n) { Int32 s = 0; while (n > 0) { s += n; n--; } return s; }\n"
                "Int32 r(Int32 n) { Int32 s = 0; for (Int32 i in 1 .. n) { s += i; } return s; }\n"
                "Int32 e(Int32 n) { Int32 i = 0; for (; i < n; i++) { } return i; }\n"
                "printf(\"%d %d %d %d\\n\", f(10), w(10), r(10), e(7));\n");
    EXPECT_NE(r.out.find("45 55 55 7\n"), std::string::npos) << r.out;
    for (const char* name : {"f", "w", "r", "e"}) {
        std::vector<Instruction> code = listed_(r.out, name);
        ASSERT_FALSE(code.empty()) << name;
        int backward = 0;
        for (std::size_t k = 0; k < code.size(); ++k) {
            const Instruction& j = code[k];
            // (a jump out of the function, such as the entry's data-stack check, is no turn)
            if (j.mnemonic == "jmp" || j.mnemonic[0] != 'j' || !j.target || j.target >= j.address ||
                j.target < code.front().address)
                continue;
            ++backward;
            // The body's end runs into the test's copy: no other jump, not even one to the next instruction.
            for (const Instruction& i : code) {
                if (i.address < j.target || i.address >= j.address) continue;
                EXPECT_TRUE(i.mnemonic[0] != 'j' && i.mnemonic != "nop" && i.mnemonic != "call") << name << " " << i.mnemonic;
            }
        }
        EXPECT_EQ(backward, 1) << name << "\n" << r.out;
    }
}

// Block locals in loop bodies: the blocks' code finds the task where the turn keeps it and loads
// it where something may have changed it (a call, a switch's selector, a goto coming in, a catch).
// Every form of loop, blocks before and after such code, break and continue through blocks,
// nested loops, an error inside a block caught outside the loop, and an index error whose check
// returns (its report off) inside a block.
TEST_F(VynLoops, BlockLocalsInBodiesSeeTheirFrames)
{
    expect_output({
    {
        "Int32 g = 0;\n"
        "void bump(Int32 x) { g += x; }\n"
        "Int32 f(Int32 n)\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    for (Int32 i = 0; i < n; i++) {\n"
        "        if (i % 2 == 0) { Int32 t = i * 3; s += t; }\n"
        "        switch (i % 3) { case 0: s += 100; break; case 1: { Int32 u = 7; s += u; } break; default: s += 1; }\n"
        "        if (i > 2) { Int32 v = i; s += v * 1000; }\n"
        "        bump(i);\n"
        "    }\n"
        "    Int32 j = 0;\n"
        "    while (j < n) { { Int32 w = j; s += w; } j++; if (j == 3) continue; { Int32 z = 2; s += z; } }\n"
        "    loop { j--; if (j < 0) break; { Int32 q = j; s += q * 10; if (q == 1) break; } }\n"
        "    return s;\n"
        "}\n"
        "Int32 r = f(6);\n"
        "printf(\"%d %d\\n\", r, g);\n",
        "12409 15\n"},
    {
        "void h(Int32 n)\n"
        "{\n"
        "    Int32 k = 0; Int32 s = 0;\n"
        "    goto L;\n"
        "    for (k = 0; k < n; k++) {\n"
        "        printf(\"turn %d\\n\", k);\n"
        "        L:\n"
        "        { Int32 t = k + 1; s += t; }\n"
        "    }\n"
        "    printf(\"h %d %d\\n\", k, s);\n"
        "}\n"
        "h(3);\n",
        "turn 1\nturn 2\nh 3 6\n"},
    {
        "Int32 g(Int32 n)\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    for (Int32 i = 0; i < n; i++) {\n"
        "        for (Int32 j = 0; j < n; j++) {\n"
        "            if (j == i) continue;\n"
        "            { Int32 t = i * 10 + j; if (t > 40) break; s += t; }\n"
        "        }\n"
        "        { Int32 w = i; s += w * 1000; }\n"
        "    }\n"
        "    return s;\n"
        "}\n"
        "printf(\"%d\\n\", g(6));\n",
        "15394\n"},
    {
        "Int32 a[4];\n"
        "Int32 f(Int32 n)\n"
        "{\n"
        "    Int32 s = 0;\n"
        "    try {\n"
        "        for (Int32 i = 0; i < n; i++) {\n"
        "            if (i % 2 == 0) { Int32 t = i * 3; s += t; }\n"
        "            { Int32 u = i + 40; a[u - 40] = u; s += a[i]; }\n"
        "        }\n"
        "    } catch (CString e) { printf(\"caught %s\\n\", e); }\n"
        "    for (Int32 k = 0; k < 3; k++) { { Int32 v = k; s += v * 100; } }\n"
        "    return s;\n"
        "}\n"
        "printf(\"%d\\n\", f(9));\n"
        "printf(\"%d\\n\", f(3));\n",
        "caught array index (4) is more then maximum (3)\n484\n429\n"},
    {
        "Int32 h(Int32[3] b, Int32 j)\n"
        "{\n"
        "    Int32 r = 0;\n"
        "    for (Int32 i = 0; i < 3; i++) { if (i > 0) { Int32 t = (b[j] ^ b[j - 1]) ^ b[j]; r += t * i; } }\n"
        "    return r;\n"
        "}\n"
        "Int32[3] q = new Int32[3]; q[2] = 5;\n"
        "#pragma chk_index(off)\n"
        "Int32 z[1]; z[0] = 0;\n"
        "printf(\"%d\\n\", h(q, 3));\n",
        "15\n"},
    });
    expect_report({
        {"Int32 a[4];\n"
         "void f(Int32 n) { for (Int32 i = 0; i < n; i++) { if (i % 2 == 0) { Int32 t = i; a[t] = t; }\n"
         "  switch (i % 3) { case 0: a[0] += 1; break; default: a[1] += 1; } { Int32 u = i + 40; a[u - 40] = u; } } }\n"
         "f(9);",
         "array index (4) is more then maximum (3)"},
        {"Int32 a[4];\n"
         "void f(Int32 n) { Int32 j = 0; while (j < n) { { Int32 t = j; a[t] = 1; } j++; } }\n"
         "f(5);",
         "array index (4) is more then maximum (3)"},
    });
}

// A turn that enters a block and calls nothing keeps the task in ESI: the block's entry does not
// load it again; a turn that calls something after its block loads it before going back, and a
// block after a label a goto may reach loads it.
TEST_F(VynLoops, ATurnEntersItsBlocksWithTheTaskItKeeps)
{
    Run r = vyn("#pragma pr_asm(1)\n"
                "Int32 a[8];\n"
                "void k(Int32 n) { for (Int32 j = 0; j < n; j++) { if (a[j] > a[j + 1]) { Int32 t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; } } }\n"
                "void c(Int32 n) { for (Int32 j = 0; j < n; j++) { if (j > 1) { Int32 t = j; a[j] = t; } printf(\"%d\", a[j]); } }\n"
                "void m(Int32 n) { Int32 j = 0; if (n > 2) goto L; { Int32 z = 1; a[6] = z; }\n"
                "  for (j = 0; j < n; j++) { a[j] = j; L: { Int32 t = j; a[7] = t; } } }\n"
                "a[0] = 3; a[1] = 1; a[2] = 2; k(7); c(4); printf(\"\\n%d %d %d\\n\", a[0], a[1], a[2]); m(3); printf(\"%d\\n\", a[7]);\n");
    EXPECT_NE(r.out.find("1223\n1 2 2\n2\n"), std::string::npos) << r.out;
    // The task's loads in the turn (from the backward branch's target to that branch) after its
    // last call but one to the refused way of element code.
    auto loads_in_turn = [&](const std::string& name) {
        std::vector<Instruction> code = listed_(r.out, name);
        int loads = 0, turns = 0;
        for (const Instruction& j : code) {
            if (j.mnemonic[0] != 'j' || j.mnemonic == "jmp" || !j.target || j.target >= j.address || j.target < code.front().address) continue;
            ++turns;
            for (const Instruction& i : code) {
                if (i.address < j.target || i.address >= j.address) continue;
                if (i.mnemonic == "call" && i.operand != "_vyChk_SARR_AT") loads = 0;
                if (i.mnemonic == "mov" && i.operand == "esi,") ++loads;
            }
        }
        EXPECT_EQ(turns, 1) << name << "\n" << r.out;
        return loads;
    };
    EXPECT_EQ(loads_in_turn("k"), 0) << r.out;
    EXPECT_EQ(loads_in_turn("c"), 1) << r.out;
    // A goto may come in at a label in the body: the block after it loads the task.
    EXPECT_EQ(loads_in_turn("m"), 1) << r.out;
}

// A constant condition that holds gives no test: nothing branches back, the turn ends in a jump.
TEST_F(VynLoops, ConstantTrueLoopsTurnWithoutATest)
{
    Run r = vyn("#pragma pr_asm(1)\n"
                "Int32 w(Int32 n) { Int32 s = 0; while (1) { s++; if (s == n) break; } return s; }\n"
                "Int32 f(Int32 n) { Int32 s = 0; for (; 1; s++) { if (s == n) break; } return s; }\n"
                "printf(\"%d %d\\n\", w(5), f(6));\n");
    EXPECT_NE(r.out.find("5 6\n"), std::string::npos) << r.out;
    for (const char* name : {"w", "f"}) {
        std::vector<Instruction> code = listed_(r.out, name);
        ASSERT_FALSE(code.empty()) << name;
        int back_jumps = 0, back_branches = 0;
        for (const Instruction& j : code) {
            if (j.mnemonic[0] != 'j' || !j.target || j.target >= j.address || j.target < code.front().address) continue;
            (j.mnemonic == "jmp" ? back_jumps : back_branches) += 1;
        }
        EXPECT_GE(back_jumps, 1) << name << "\n" << r.out;
        EXPECT_EQ(back_branches, 0) << name << "\n" << r.out;
    }
}

// The initial values of a `loop` body's locals are given at every turn, as in the other loops:
// a counter of an inner loop starts again, a value read back is the written one, not the last
// turn's, an untyped local takes its value's type each turn.
TEST_F(VynLoops, LoopBodiesGiveTheirLocalsTheirValuesEveryTurn)
{
    expect_output({
        {"void f() { Int32 n = 0; loop { Int32 j = 0; j++; n++; printf(\"%d\", j); if (n > 2) break; } printf(\"\\n\"); } f();",
         "111\n"},
        {"void f() { Int32 i = 0; loop { Int32 j = 0; loop { j++; if (j > 2) break; printf(\"%d%d \", i, j); } "
         "i++; if (i > 2) break; } printf(\"\\n\"); } f();",
         "01 02 11 12 21 22 \n"},
        {"Int32 g = 0; Int32 next() { g++; return g * 10; }\n"
         "void f() { Int32 n = 0; loop { Int32 a = next(), b = a + 1; var d = 0.5; d += a; n++; "
         "printf(\"%d %d %g|\", a, b, d); if (n == 3) break; } printf(\"\\n\"); } f();",
         "10 11 10.5|20 21 20.5|30 31 30.5|\n"},
        {"void f() { Int32 n = 0; w: loop { n++; Double x = 1.5; x *= n; if (n == 2) continue w; printf(\"%g \", x); "
         "if (n > 3) break; } printf(\"\\n\"); } f();",
         "1.5 4.5 6 \n"},
    });
}

// A top-level loop's rounds after the first replay its recorded tokens: a directive that read its
// words from the source took effect in the first round and is passed over in the others.
TEST_F(VynLoops, DirectivesInTopLevelLoopBodiesTakeEffectOnce)
{
    expect_output({
        {"Int32 s = 0, i; for (i = 0; i < 3; i++) {\n#define Q 2\n s += Q; }\nprintf(\"%d\\n\", s);", "6\n"},
        {"Int32 s = 0, i; for (i = 0; i < 3; i++) {\n#undef q\n s += 1; }\nprintf(\"%d\\n\", s);", "3\n"},
        {"Int32 s = 0, i; for (i = 0; i < 5; i++) { s #undef; } Int32 t = s; printf(\"%d\\n\", t);", "0\n"},
        {"Int32 s = 0, i; for (i = 0; i < 3; i++) { s += 1; #undef\n } printf(\"%d\\n\", s);", "3\n"},
    });
}

}  // namespace
