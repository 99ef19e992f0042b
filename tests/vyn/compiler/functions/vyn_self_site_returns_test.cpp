// A plain recursive body tests its return address against its own call sites before anything
// else, once the data level is as declared (any other goes on to the full test): answers, a level
// refused on the way back to a site (caught, and reported with its frames) and callers whose task
// words are not zero must come out as with the full test at every exit.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynSelfSiteReturns = orvel::test::VynTextRun;

// Missing results on the way back to a self site, and callers with an open block or a try block
// between calls of the recursion.
TEST_F(VynSelfSiteReturns, LevelsAndWordsAsWithTheFullTest)
{
    const char* const missing = "Int g(Int n) { if (n == 0) return; return g(n - 1) + 1; }\n"
                                "Int h(Int n) { Int v = 0; try { v = g(n); } catch (...) { v = -7; } return v; }\n"
                                "printf(\"%d\\n\", h(2));\n"
                                "printf(\"%d\\n\", g(3));\n";
    expect_report({
        {missing, "-7\n"},
        {missing, "error C0110: return data stack has 1 element less than declared.\nLast functions:\n"
                  "  Int32 g(Int32)                          \n  Int32 g(Int32)                          \n"
                  "  Int32 g(Int32)                          \n"},
    });
    expect_output({
        {"Int f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
         "Int k(Int n) { Int s = 0; for (Int i = 0; i < n; i++) { Int w = f(i); try { s = s + f(w) + w; } catch (...) { } } return s; }\n"
         "printf(\"%d %d %d\\n\", k(8), f(0), k(8) + f(12));\n",
         "297 0 441\n"},
        {"#pragma debug(on)\nInt g(Int n) { if (n == 0) return 0; return g(n - 1) + n; } printf(\"%d\\n\", g(30));", "465\n"},
    });
}

// The site tests come first: each compares EAX, and its way drops the frame and sets EBP before
// its jump; the saved words are tested only after the last of them.
TEST_F(VynSelfSiteReturns, SitesAreTestedBeforeTheWords)
{
    Run r = vyn("#pragma pr_asm(1)\nInt f(Int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } printf(\"%d\\n\", f(15));");
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "610\n");
    std::size_t words = r.out.find("or     eax, [esp+8]");
    ASSERT_NE(words, std::string::npos) << r.out;
    std::size_t first = r.out.find("lea    ebp, [esp+64]");
    ASSERT_LT(first, words) << r.out;
    std::size_t second = r.out.find("lea    ebp, [esp+64]", first + 1);
    ASSERT_LT(second, words) << r.out;
    EXPECT_NE(r.out.find("add    esp, 028h", second), std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(0, first).find("cmp    eax, 0"), std::string::npos) << r.out;
}

}  // namespace
