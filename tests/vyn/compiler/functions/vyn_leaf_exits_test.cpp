// Leaf bodies (no call, no block, no task word; their only ways out besides the exit are jumps to
// the error traps) give the caller's block level, function area and block descriptor back at their
// exit without testing them: callers inside and outside blocks, errors raised in the leaf and
// taken by a try block, a catch function or the report, redefinitions and tasks.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynLeafExits = orvel::test::VynTextRun;

// A method and a function that are leaves: a null receiver test, a zero divisor test.
constexpr const char* kLeaves = "class C { Int n; void add(Int k) { n += k; } Int get() { return n; } }\n"
                                "Int d(Int a, Int b) { return a / b; }\n";

// Objects that say when they are deleted; f returns one made in its strong local.
const std::string kObjects = "class E { Int v; void dtor() { printf(\"d%d \", v); } }\n"
                             "E f(Int n) { strong E e = new E(); e.v = n; return e; }\n";

std::string leaves(const std::string& text) { return kLeaves + text; }

TEST_F(VynLeafExits, CallersKeepTheirBlocksAcrossLeafCalls)
{
    expect_output({
        // Outside any block, and in nested loops left by a return and a break after the calls.
        {leaves("C c = new C; c.add(4); printf(\"%d %d\\n\", c.get(), d(9, 2));"), "4 4\n"},
        {leaves("Int f(C c) { Int s = 0; for (Int i = 0; i < 9; i++) { for (Int j = 0; j < 4; j++) { c.add(j); s += d(12, j + 1);\n"
                "  if (s > 60) return s * 100 + c.n; if (j == 2) break; } } return -1; }\n"
                "printf(\"%d\\n\", f(new C));"),
         "6207\n"},
        // Object locals of the caller's blocks, the leaf called between their stores.
        {leaves("Int g() { Int t = 0; for (Int i = 0; i < 3; i++) { C a = new C; a.add(i); C b = new C; b.add(d(10, i + 1));\n"
                "  t += a.get() * 100 + b.get(); } return t; }\n"
                "printf(\"%d %d\\n\", g(), g());"),
         "318 318\n"},
        // A leaf with a guard at its start, the guard taken and not, inside the loop and outside.
        {leaves("Int m(Int n) { if (n < 0) return -1; return 100 / n; }\n"
                "Int f() { Int s = 0; for (Int i = -2; i < 3; i++) { if (i != 0) s += m(i); } return s + m(-5) + m(50); }\n"
                "printf(\"%d %d\\n\", f(), m(4));"),
         "149 25\n"},
        // Strong block locals and objects in the function area, released at the block's end and
        // the call's, before an error and after it.
        {kObjects + leaves("void g() { C k = new C; for (Int i = 0; i < 2; i++) { strong E b = new E(); b.v = 10 + i; E a = f(i);\n"
                           "  k.add(d(4, 2)); printf(\"g%d \", a.v + k.n); } printf(\"x \"); }\n"
                           "void h(C c) { try { for (Int i = 0; i < 3; i++) { strong E b = new E(); b.v = 20 + i; E a = f(30 + i);\n"
                           "  c.add(d(1, 1 - i)); } } catch (...) { printf(\"caught \"); } printf(\"h \"); }\n"
                           "g(); printf(\"end\\n\"); h(new C); printf(\"end\\n\");"),
         "g2 d10 g5 d11 x d1 d0 end\nd20 d21 caught h d31 d30 end\n"},
        // A leaf called from a task the script runs, around its suspends.
        {leaves("C k = new C; void job(Int a) { for (Int i = 0; i < 3; i++) { k.add(d(a, 1)); printf(\"%d \", k.get()); suspend; } }\n"
                "Task t = new Task(&job, 5); Task u = new Task(&job, 7); exec t; exec u; exec t; exec u; exec t; exec u;\n"
                "printf(\"end %d\\n\", k.n);"),
         "5 12 17 24 29 36 end 36\n"},
    });
}

TEST_F(VynLeafExits, ErrorsInLeavesUnwindAsBefore)
{
    // Taken by a try block in the caller's loop: the loop goes on with its own blocks.
    expect_output({
        {leaves("Int f(C c, Int z) { Int t = 0; for (Int i = 0; i < 3; i++) { try { c.add(i); t += d(6, z - i); }\n"
                "  catch (...) { printf(\"caught %d at %d\\n\", errno, i); } } return t; }\n"
                "printf(\"%d\\n\", f(new C, 1)); printf(\"%d\\n\", f(NULL, 5));"),
         "caught -71 at 1\n0\ncaught -69 at 0\ncaught -69 at 1\ncaught -69 at 2\n0\n"},
        // Taken by a catch function that returns: the statement ends and the next one runs.
        {leaves("catch (String e) { printf(\"<%s>\\n\", e); }\n"
                "void f(C c) { for (Int i = 0; i < 5; i++) { c.add(i); printf(\"%d \", d(8, 2 - i)); } }\n"
                "C c = new C; f(c); printf(\"after %d\\n\", c.n); f(NULL); printf(\"after2\\n\");\n"
                "c.add(1); d(1, 0); printf(\"after3 %d\\n\", c.n);"),
         "4 8 <error C0071: division by zero\nLast functions:\n  Int32 d(Int32, Int32)                   \n"
         "  void f(C)                               >\nafter 3\n"
         "<error C0069: NULL pointer\nLast functions:\n  void C::add(Int32)                      \n"
         "  void f(C)                               >\nafter2\n"
         "<error C0071: division by zero\nLast functions:\n  Int32 d(Int32, Int32)                   >\nafter3 4\n"},
    });
    // Reported: the leaf and its callers, inside a block and outside.
    expect_report({
        {leaves("void f(C c) { for (Int i = 0; i < 5; i++) { c.add(i); } }\nf(NULL);"),
         "error C0069: NULL pointer\nLast functions:\n  void C::add(Int32)                      \n  void f(C)"},
        {leaves("Int g(Int z) { return d(1, z); } void f() { Int s = 0; for (Int i = 0; i < 3; i++) { s += g(1 - i); } }\nf();"),
         "error C0071: division by zero\nLast functions:\n  Int32 d(Int32, Int32)                   \n"
         "  Int32 g(Int32)                          \n  void f(void)"},
        {leaves("C c; c.add(1);"), "error C0069: NULL pointer\nLast functions:\n  void C::add(Int32)"},
    });
}

// Leaves with no error way at all (no test in their code, or release code): the same frames.
TEST_F(VynLeafExits, TrapFreeLeavesKeepTheirCallersBlocks)
{
    const std::string trap_free = "class P { Int n; Int get() { return 7; } }\nInt sq(Int x) { return x * x + 1; }\n";
    const std::string body = "Int f() { Int s = 0; P p = new P; for (Int i = 0; i < 9; i++) { for (Int j = 0; j < 4; j++) {\n"
                             "  s += sq(j) + p.get(); if (s > 150) return s * 10 + i; if (j == 2) break; } } return -1; }\n"
                             "P k = new P; void job(Int a) { for (Int i = 0; i < 2; i++) { k.n += sq(a); suspend; } }\n"
                             "Task t = new Task(&job, 2); Task u = new Task(&job, 3); exec t; exec u; exec t; exec u;\n"
                             "printf(\"%d %d %d\\n\", f(), sq(5), k.n);";
    for (const char* mode : {"", "#pragma release(on)\n"})
        expect_output({{mode + trap_free + kLeaves + body, "1535 26 30\n"}});
}

// Calls compiled against a leaf reach its later definitions, inside a loop and outside.
TEST_F(VynLeafExits, RedefinedLeavesAreCalled)
{
    expect_output({
        {"#pragma can_redef(1)\n"
         "Int d(Int a, Int b) { return a / b; } Int f() { Int s = 0; for (Int i = 1; i < 4; i++) { s += d(12, i); } return s + d(4, 2); }\n"
         "printf(\"%d \", f()); Int d(Int a, Int b) { return a * b; } printf(\"%d \", f());\n"
         "Int d(Int a, Int b) { Int c = 0; for (Int i = 0; i < b; i++) { c += a; } return c; } printf(\"%d\\n\", f());",
         "24 80 80\n"},
    });
}

}  // namespace
