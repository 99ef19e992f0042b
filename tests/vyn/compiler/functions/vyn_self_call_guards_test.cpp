// A body's calls of itself, when the body starts with a guard (compare a parameter with a constant,
// the true way returning a parameter or a constant), test it at the call site: taken, the answer
// goes on the data stack with no call; else the call enters past the callee's own test. Every
// guard form, plain and framed bodies, redefinitions while the old body runs, and deep recursion.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynSelfCallGuards = orvel::test::VynTextRun;

TEST_F(VynSelfCallGuards, GuardedSelfCallsAnswerBothWays)
{
    expect_output({
        // The top parameter tested and answered; a lower one tested and answered; a constant
        // answer with three parameters; a framed body (a loop); equality; a guard that is
        // taken above a bound.
        {"Int f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
         "Int g(Int a, Int b) { if (a <= 0) return b; return g(a - 1, b + 1) + g(a - 2, b); }\n"
         "Int h(Int a, Int b, Int c) { if (c < 1) return -5; return h(a, b, c - 1) + h(b, a, c - 2) + a; }\n"
         "Int w(Int n) { if (n < 3) return 1; Int s = 0; for (Int i = 1; i < 3; i++) { s += w(n - i); } return s; }\n"
         "Int z(Int n) { if (n == 0) return 0; return z(n - 1) + 2; }\n"
         "Int q(Int n) { if (n > 40) { return 7; } return q(n + 3) + q(n + 5) + 1; }\n"
         "printf(\"%d %d %d %d %d %d\\n\", f(20), g(10, 1), h(2, 3, 8), w(15), z(50), q(20));",
         "6765 799 -141 610 100 439\n"},
        // The guarded sites inside a try block, an error thrown below them.
        {"Int t(Int n) { if (n < 1) return 0; Int v = 0; try { if (n == 4) throw 9; v = t(n - 1) + t(n - 2) + 1; }\n"
         "  catch (Int32 i) { v = i * 100; } return v; }\n"
         "printf(\"%d\\n\", t(7));",
         "2712\n"},
    });
}

// A redefinition compiled while the old body runs: the old body's sites call the new one from
// then on, guarded arguments too.
TEST_F(VynSelfCallGuards, RedefinitionWhileRunningReachesTheNewBody)
{
    expect_output({
        {"#pragma can_redef(1)\n"
         "Int r(Int n) { if (n < 2) return n; if (n == 2) exec \"Int r(Int n) { return 100; }\"; return r(n - 1) + r(n - 2); }\n"
         "printf(\"%d\\n\", r(4));",
         "300\n"},
        {"#pragma can_redef(1)\nInt k = 0;\n"
         "Int r(Int n) { if (n < 2) return n; k++; if (k == 3) exec \"Int r(Int n) { return 100; }\"; return r(n - 1) + r(n - 2); }\n"
         "printf(\"%d \", r(6)); printf(\"%d\\n\", r(1));",
         "400 100\n"},
    });
}

// A guard never taken: the recursion stops with the error of the stack it fills first.
TEST_F(VynSelfCallGuards, DeepGuardedRecursionStops)
{
    expect_report({
        {"Int e(Int n) { if (n < 0) return 0; return e(n + 1) + 1; } printf(\"%d\\n\", e(0));",
         "error C0254: data stack overflow\nLast functions:\n  Int32 e(Int32)"},
    });
}

}  // namespace
