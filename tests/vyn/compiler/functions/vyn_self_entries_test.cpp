// A plain body's calls of itself enter at its self entry (the frame built with the caller's words
// known, past the body's guard) and come back to their sites with the frame dropped there: answers
// for arguments and locals of every size, guards, more sites than are tested, try blocks and
// redefinitions, and deep recursion stopping with its error.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynSelfEntries = orvel::test::VynTextRun;

TEST_F(VynSelfEntries, SelfCallsAnswerAsThroughTheFullEntry)
{
    expect_output({
        // A guard, from top level and from a plain caller.
        {"Int f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } Int p(Int n) { return f(n) + 1; }\n"
         "printf(\"%d %d %d\\n\", f(25), p(10), f(1));",
         "75025 56 1\n"},
        // Int64 and Double arguments, locals of each size, no guard taken at the entry.
        {"Double g(Int64 a, Double b, Int n) { Int64 c; Double w; Int k; if (n < 1) return b; c = a + a; w = b + b; k = n - 1;\n"
         "  return g(c, w, k) + g(a, b, k - 1) + w; }\n"
         "printf(\"%f %f %f\\n\", g(3000000000, 0.25, 10), g(1, 1.5, 3), g(7, 2.0, 0));",
         "4059.250000 49.500000 2.000000\n"},
        // Four sites, one more than the exit tests.
        {"Int h(Int n) { if (n < 1) return 1; return h(n - 1) + h(n - 2) + h(n - 3) + h(n - 4); } printf(\"%d\\n\", h(12));", "4819\n"},
        // A try block around the call, an error thrown three levels down.
        {"Int t(Int n) { Int v = 0; try { if (n == 3) throw 9; v = t(n - 1) + 1; } catch (Int32 i) { v = i * 100; } return v; }\n"
         "printf(\"%d\\n\", t(6));",
         "903\n"},
        // Calls compiled in the first body reach each later one.
        {"Int r(Int n) { if (n < 2) return n; return r(n - 1) + r(n - 2); } Int q(Int n) { return r(n) * 1; } printf(\"%d \", q(10));\n"
         "#pragma can_redef(1)\n"
         "Int r(Int n) { Int s; if (n < 1) return 2; s = n; return r(n - 1) + s; } printf(\"%d \", q(10)); "
         "Int r(Int n) { return n + 1; } printf(\"%d\\n\", q(10));",
         "55 57 11\n"},
    });
}

// The body's calls of itself leave the entries at the function's start to its self entry.
TEST_F(VynSelfEntries, SelfCallsTakeTheSelfEntry)
{
    Run r = vyn("#pragma pr_asm(1)\nInt f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } printf(\"%d\\n\", f(15));");
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "610\n");
    EXPECT_EQ(r.out.find("call   f+"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("call   1"), std::string::npos) << r.out;
}

// Recursion that never ends stops with the error of the stack it fills first.
TEST_F(VynSelfEntries, DeepSelfRecursionStops)
{
    expect_report({
        {"Int e(Int n) { return e(n + 1) + 0; } printf(\"%d\\n\", e(0));", "error C0254: data stack overflow\nLast functions:\n  Int32 e(Int32)"},
        {"Int d(Int n) { return n + d(n + 1); } printf(\"%d\\n\", d(0));", "error C0249: access violation\nLast functions:\n  Int32 d(Int32)"},
        {"Double g(Int64 a, Double b, Int n) { Int64 c; Double w; c = a; w = b; return g(c, w, n + 1) + w; } printf(\"%f\\n\", g(1, 2.0, 0));",
         "error C0254: data stack overflow\nLast functions:\n  Double g(Int64, Double, Int32)"},
    });
}

}  // namespace
