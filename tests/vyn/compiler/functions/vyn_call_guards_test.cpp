// Functions whose body starts with a guard on a parameter (compare with a constant, the true way
// returning a parameter or a constant) test it at the entry their plain callers use: answers of
// both ways, what is not tested there, redefinitions, errors and suspensions after the guard.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

class VynCallGuards : public orvel::test::VynTextRun {
protected:
    // The instruction text of the listing at the flat entry of function `name` (35 bytes past its
    // first instruction), "" when the listing has none there.
    static std::string flat_entry(const std::string& listing, const std::string& name)
    {
        std::istringstream lines(listing);
        std::string line, at;
        bool in = false;
        while (std::getline(lines, line)) {
            if (line == name + ":") {
                in = true;
                continue;
            }
            if (!in || line.size() < 10 || line[8] != ' ') continue;
            if (at.empty()) {
                char text[16];
                std::snprintf(text, sizeof text, "%08lX", std::stoul(line.substr(0, 8), nullptr, 16) + 35);
                at = text;
            }
            if (line.compare(0, 8, at) == 0) return line.substr(line.find_first_not_of(' ', line.find(' ', 9)));
        }
        return "";
    }
};

// Each compare form and each answer, on the top parameter and on others (several cells under
// it), with both ways taken from plain callers and from top-level calls; constants of one byte
// and of four, negative ones included.
TEST_F(VynCallGuards, GuardedFunctionsAnswerBothWays)
{
    struct Form {
        const char* function;   // the guarded definition, named g
        const char* calls;      // a plain caller p of it, then what top level prints
        const char* out;
    };
    const Form forms[] = {
        {"Int g(Int n) { if (n < 2) { return n; } return g(n - 1) + g(n - 2); }", "Int p(Int n) { return g(n) + 0; } printf(\"%d %d %d\\n\", g(20), p(1), p(0));",
         "6765 1 0\n"},
        {"Int g(Int n) { if (n <= -3) return 7; return n * 2; }", "Int p(Int n) { return g(n) + g(n + 1); } printf(\"%d %d %d\\n\", p(-4), p(-3), p(5));",
         "14 3 22\n"},
        {"Int g(Int n) { if (n > 100000) return -1; return n + 1; }", "Int p(Int n) { return g(n) * 10 + g(n - 1); } printf(\"%d %d\\n\", p(100001), p(100000));",
         "99991 1100010\n"},
        {"Int g(Int n) { if (n >= 0) return 0; return n - 1; }", "Int p(Int n) { return g(n) + g(-n); } printf(\"%d %d %d\\n\", p(3), p(-2), p(0));",
         "-4 -3 0\n"},
        {"Int g(Int n) { if (n == 5) return 1; return n; }", "Int p(Int n) { return g(n) * 100 + g(n + 1); } printf(\"%d %d\\n\", p(4), p(5));",
         "401 106\n"},
        {"Int g(Int n) { if (n != 9) return 123456; return n; }", "Int p(Int n) { return g(n) + g(9); } printf(\"%d %d\\n\", p(9), p(1));",
         "18 123465\n"},
        // Parameters under the top one: the test, the answer, or both, with 2, 3 and 4 cells.
        {"Int g(Int a, Int b) { if (b > 1000) { return 7; } return a - b; }",
         "Int p(Int x) { return g(x, 2000) * 1000 + g(x, 3); } printf(\"%d %d %d\\n\", p(10), p(1), g(1, 1001));", "7007 6998 7\n"},
        {"Int g(Int a, Int b) { if (a == 0) return b; return a * b; }", "Int p(Int x) { return g(0, x) * 1000 + g(x, 3); } printf(\"%d %d\\n\", p(4), p(0));",
         "4012 3\n"},
        {"Int g(Int a, Int b, Int c) { if (c >= 5) return b; return a + b + c; }",
         "Int p(Int x) { return g(x, 2, x) * 1000 + g(1, x, 7) * 10 + g(x, x, 1); } printf(\"%d %d\\n\", p(6), p(1));", "2073 4013\n"},
        {"Int g(Int a, Int b, Int c, Int d) { if (d < 0) return a; return b * c + d; }",
         "Int p(Int x) { return g(x, 2, 3, -1) * 1000 + g(x, 2, 3, x); } printf(\"%d %d\\n\", p(4), p(-9));", "4010 -9009\n"},
    };
    for (const Form& f : forms) {
        Run r = vyn(std::string("#pragma pr_asm(1)\n") + f.function + " " + f.calls);
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), f.out) << f.function;
        EXPECT_EQ(flat_entry(r.out, "g").substr(0, 3), "cmp") << f.function << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << f.function;
    }
}

// Guards that cannot be tested before the frame keep the entry as it is, and still answer: a call
// in the test, a global the body may change, a division, debug code, a local, a statement before
// the guard, a function with no result and an answer computed from two parameters.
TEST_F(VynCallGuards, OtherGuardsStayInTheBody)
{
    struct Form {
        const char* text;
        const char* out;
    };
    const Form forms[] = {
        {"Int h(Int n) { return n * 2; } Int g(Int n) { if (h(n) < 4) return n; return g(n - 1) + 1; } "
         "Int p(Int n) { return g(n) + 0; } printf(\"%d\\n\", p(5));", "5\n"},
        {"Int lim = 2; Int g(Int n) { if (lim > 3) return n; lim = lim + 1; return g(n + 1); } Int p(Int n) { return g(n) + 0; } "
         "printf(\"%d\\n\", p(0));", "2\n"},
        {"Int g(Int n) { if (12 / n < 3) return n; return 0; } Int p(Int n) { return g(n) + 0; } printf(\"%d %d\\n\", p(5), p(2));",
         "5 0\n"},
        {"#option debug(on)\nInt g(Int n) { if (n < 2) return n; return g(n - 1) + g(n - 2); } Int p(Int n) { return g(n) + 0; } "
         "printf(\"%d\\n\", p(10));", "55\n"},
        {"Int g(Int n) { Int k = 3; if (k < n) return 1; return 0; } Int p(Int n) { return g(n) + 0; } printf(\"%d %d\\n\", p(5), p(1));",
         "1 0\n"},
        {"Int s = 0; Int g(Int n) { s = s + n; if (n < 2) return n; return g(n - 1); } Int p(Int n) { return g(n) + 0; } "
         "printf(\"%d \", p(4)); printf(\"%d\\n\", s);", "1 10\n"},
        {"Int s = 0; void g(Int n) { if (n < 2) return; s = s + n; g(n - 1); } void p(Int n) { g(n); } p(4); printf(\"%d\\n\", s);",
         "9\n"},
        {"Int g(Int a, Int b) { if (a < 2) return a + b; return b; } Int p(Int n) { return g(n, 10) + 0; } printf(\"%d %d\\n\", p(1), p(3));",
         "11 10\n"},
    };
    for (const Form& f : forms) {
        Run r = vyn(std::string("#pragma pr_asm(1)\n") + f.text);
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), f.out) << f.text;
        EXPECT_NE(flat_entry(r.out, "g").substr(0, 3), "cmp") << f.text << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << f.text;
    }
}

// Deep recursion through the guard leaves the data stack and the frames as the exits do; calls
// compiled before a redefinition reach the new body whether it has a guard or not.
TEST_F(VynCallGuards, RecursionAndRedefinitionKeepTheAnswers)
{
    expect_output({
        {"Int d(Int n) { if (n == 0) return 0; return d(n - 1) + 1; } Int e(Int n, Int k) { if (n <= 0) return k; return e(n - 1, k + 2) - 1; } "
         "printf(\"%d %d\\n\", d(5000), e(3000, 0));",
         "5000 3000\n"},
        {"Int g(Int n) { if (n < 2) return n; return g(n - 1) + g(n - 2); } Int p(Int n) { return g(n) + 0; } printf(\"%d \", p(10));\n"
         "#pragma can_redef(1)\n"
         "Int g(Int n) { if (n < 3) return 1; return g(n - 1) + g(n - 2); } printf(\"%d \", p(10)); "
         "Int g(Int n) { return n * 3; } printf(\"%d \", p(10)); "
         "Int g(Int n) { if (n > 5) return -5; return n; } printf(\"%d %d\\n\", p(10), p(4));",
         "55 55 30 -5 4\n"},
    });
}

// After the guard the body runs in its frame: a run-time error names the function and its callers,
// and a task suspended in it resumes with its cells.
TEST_F(VynCallGuards, ErrorsAndSuspensionsAfterTheGuard)
{
    Run r = vyn("Int g(Int n) { if (n < 0) return 0; return 10 / (n - 3); } Int p(Int n) { return g(n) + g(n - 10); } "
                "printf(\"%d\\n\", p(5)); p(3);");
    EXPECT_EQ(r.out, "5\nerror C0071: division by zero\nLast functions:\n  Int32 g(Int32)                          \n"
                     "  Int32 p(Int32)                          \n");
    EXPECT_EQ(r.err, "result -71\n");
    expect_output({{"Int g(Int n) { if (n < 1) return 0; suspend; return g(n - 1) + n; } Int p(Int n) { return g(n) * 10; } "
                    "void job(Int a) { printf(\"job %d\\n\", p(a)); } Task t = new Task(&job, 2); exec t; printf(\"a\\n\"); exec t; "
                    "printf(\"b\\n\"); exec t;",
                    "a\nb\njob 30\n"}});
}

}  // namespace
