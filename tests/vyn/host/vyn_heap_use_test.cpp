// The script heap stays flat over loops that create and delete objects or run top-level blocks
// with locals: each text prints how much mem_total() grew from the loop's second pass to its last.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynHeapUse = orvel::test::VynTextRun;

TEST_F(VynHeapUse, DeletedObjectsGiveTheirStorageBack)
{
    expect_output({
        // A global, a function's local, an object deleted straight from `new`.
        {"class A { Int32 a; Int32 b; } A x; UInt32 m = 0;"
         "for (Int32 i = 0; i < 1000; i++) { x = new A; delete x; if (i == 1) m = mem_total(); if (i == 999) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
        {"class A { Int32 a; Int32 b; } Int32 fnc f() { A x; UInt32 m = 0;"
         "for (Int32 i = 0; i < 1000; i++) { x = new A; delete x; if (i == 1) m = mem_total(); } return mem_total() - m; }"
         "printf(\"%d\\n\", f());",
         "0\n"},
        {"class A { Int32 a; Int32 b; } UInt32 m = 0; for (Int32 i = 0; i < 1000; i++) { delete new A; if (i == 1) m = mem_total(); if (i == 999) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
        // The destructor runs once and the variable is cleared.
        {"class A { Int32 a; void dtor() { printf(\"d%d\\n\", a); } } A w = new A; w.a = 5; delete w;"
         "if (w == NULL) printf(\"null\\n\");",
         "d5\nnull\n"},
    });
}

// An object a function returns outlives the strong local that held it: the caller reads it, and
// the caller's end (or its own strong local) deletes it. Passing it through another call keeps it.
TEST_F(VynHeapUse, ReturnedObjectsOutliveTheStrongLocalsThatHeldThem)
{
    const std::string e = "class E { Int v; void dtor() { printf(\"d%d \", v); } }\n"
                          "E f(Int n) { strong E e = new E(); e.v = n; return e; }\n"
                          "E pass(E x) { return x; }\n";
    std::string sixes;   // each of the 41 calls of g deletes its object at its end
    for (int i = 0; i < 41; ++i) sixes += "d6 ";
    expect_output({
        {e + "void g() { E a = f(1); printf(\"g%d \", a.v); } g(); printf(\"end\");", "g1 d1 end"},
        {e + "void g() { strong E b = f(2); printf(\"g%d \", b.v); b = NULL; printf(\"n \"); } g(); printf(\"end\");",
         "g2 d2 n end"},
        {e + "void g() { E c = pass(f(3)); printf(\"g%d \", c.v); } g(); printf(\"end\");", "g3 d3 end"},
        {e + "void g() { strong E k = new E(); k.v = 4; E y = pass(k); printf(\"g%d \", y.v); } g(); printf(\"end\");",
         "g4 d4 end"},
        {e + "E x = f(5); printf(\"x%d \", x.v); x = NULL; printf(\"end\");", "x5 d5 end"},
        {e + "Int g() { E a = f(6); return a.v; }\n"
             "void check() { g(); UInt32 m = mem_total(); Int s = 0; for (Int i = 0; i < 40; i++) { s += g(); } printf(\"%d %d\", s, mem_total() - m); }\n"
             "check();",
         sixes + "240 0"},
    });
}

TEST_F(VynHeapUse, TopLevelBlockLocalsAreNotKeptPerPass)
{
    expect_output({
        {"class A { Int32 a; Int32 b; } UInt32 m = 0;"
         "for (Int32 i = 0; i < 1000; i++) { A x = new A; delete x; if (i == 1) m = mem_total(); if (i == 999) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
        {"UInt32 m = 0; Int32 i = 0; while (i < 500) { Int32 x = i; { Int64 y = 2L; String s = \"ab\"; } i++;"
         "if (i == 2) m = mem_total(); if (i == 500) m = mem_total() - m; } printf(\"%d\\n\", m);",
         "0\n"},
        {"Int32[] a = {1, 2, 3}; UInt32 m = 0; Int32 t = 0;"
         "for (Int32 i = 0; i < 300; i++) { for (Int32 v in a) { Int32 w = v; t += w; } if (i == 1) m = mem_total(); if (i == 299) m = mem_total() - m; }"
         "printf(\"%d %d\\n\", m, t);",
         "0 1800\n"},
    });
}

}  // namespace
