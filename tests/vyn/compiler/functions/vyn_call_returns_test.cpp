// Recursive functions return straight to their own call sites; every other caller, entry and
// re-entry of a guarded body still gets the answers, the errors and the frames it had.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

class VynCallReturns : public orvel::test::VynTextRun {};

// Self calls at up to five sites (more than the exit tests directly), mixed with calls from other
// functions, from top level and from callers with an open block, each answer landing where it
// was called from.
TEST_F(VynCallReturns, EveryCallerGetsItsOwnAnswer)
{
    expect_output({
        {"Int f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } Int p(Int n) { return f(n) * 2 + 1; } "
         "printf(\"%d %d %d\\n\", f(20), p(10), f(1));",
         "6765 111 1\n"},
        {"Int t(Int n) { if (n < 1) return 1; return t(n - 1) * 1 + t(n - 1) * 10 + t(n - 1) * 100 + t(n - 1) * 1000 + t(n - 1) * 10000; } "
         "printf(\"%d %d\\n\", t(0), t(2));",
         "1 123454321\n"},
        {"Int b(Int n); Int a(Int n) { if (n <= 0) return 0; return b(n - 1) + 1; } Int b(Int n) { if (n <= 0) return 100; return a(n - 1) + a(n - 2) * 0 + 10; } "
         "printf(\"%d %d\\n\", a(7), b(6));",
         "134 133\n"},
        // Callers whose task words are not zero: a loop block with locals, a try block.
        {"Int f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } "
         "Int q(Int k) { Int s = 0; for (Int i = 0; i < k; i++) { Int w = f(i); s = s + w; } return s; } "
         "Int r(Int n) { Int v = 0; try { v = f(n) + f(1); } catch (...) { v = -1; } return v; } "
         "printf(\"%d %d %d\\n\", q(10), r(12), r(0));",
         "88 145 1\n"},
    });
}

// A jump back to the start of a guarded body runs its test again: a label before the guard, a
// loop whose first statement is the guard.
TEST_F(VynCallReturns, JumpsBackRunTheGuardAgain)
{
    expect_output({
        {"Int f(Int n) { top: if (n < 2) return n; n = n - 2; goto top; } Int p(Int n) { return f(n) + 0; } "
         "printf(\"%d %d %d\\n\", f(9), p(10), p(1));",
         "1 0 1\n"},
        {"Int f(Int n) { loop { if (n < 3) return n; n = n - 3; } return -1; } Int p(Int n) { return f(n) + 0; } "
         "printf(\"%d %d\\n\", f(11), p(9));",
         "2 0\n"},
    });
}

// A plain recursive body leaves by direct jumps to its call sites: no RET in its code.
TEST_F(VynCallReturns, PlainRecursionHasNoReturnInstruction)
{
    Run r = vyn("#pragma pr_asm(1)\nInt f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } printf(\"%d\\n\", f(15));");
    std::string body = r.out.substr(0, r.out.find("\n610\n"));
    EXPECT_EQ(body.find(" ret "), std::string::npos) << r.out;
    EXPECT_NE(body.find("jmp    ecx"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "610\n");
}

// Errors deep in a recursion name the functions of the frames they pass through; a task
// suspended inside a recursion resumes with every frame's cells.
TEST_F(VynCallReturns, ErrorsAndSuspensionsInsideRecursion)
{
    Run r = vyn("Int f(Int n) { if (n < 1) return 0; return f(n - 1) + 12 / (n - 2); } Int p(Int n) { return f(n) + f(1); } "
                "printf(\"%d\\n\", p(1)); p(4);");
    EXPECT_EQ(r.out, "-24\nerror C0071: division by zero\nLast functions:\n  Int32 f(Int32)                          \n"
                     "  Int32 f(Int32)                          \n  Int32 f(Int32)                          \n"
                     "  Int32 p(Int32)                          \n");
    EXPECT_EQ(r.err, "result -71\n");
    expect_output({{"Int f(Int n) { if (n < 1) return 0; Int k = f(n - 1); suspend; return f(n - 1) + k + n; } "
                    "void job(Int a) { printf(\"job %d\\n\", f(a)); } Task t = new Task(&job, 3); Int i = 0; "
                    "while (i < 20) { exec t; i++; } printf(\"done\\n\");",
                    "job 11\ndone\n"}});
}

}  // namespace
