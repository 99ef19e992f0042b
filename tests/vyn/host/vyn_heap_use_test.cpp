// The script heap stays flat over loops that create and delete objects or run top-level blocks
// with locals: each text prints how much mem_total() grew from the loop's second pass to its last.
#include <gtest/gtest.h>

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
