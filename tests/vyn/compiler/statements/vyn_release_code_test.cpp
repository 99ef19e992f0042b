// Release code through the vyn host: the element code of fixed arrays, the loops made of element
// stores and the early answers of small functions take the same fast forms as checked code, and
// every text prints the same with and without `#pragma release(on)`.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynReleaseCode = orvel::test::VynTextRun;

TEST_F(VynReleaseCode, PrintsWhatCheckedCodePrints)
{
    const Case cases[] = {
        // Store loops over global and local arrays of each element width, a step of more than one,
        // two arrays in one loop, fetches in a condition.
        {"UInt8 f[50]; Int sieve() { Int n = 0; for (Int i = 0; i < 50; i++) { f[i] = 1; } "
         "for (Int i = 0; i < 50; i++) { if (f[i]) { Int p = i + i + 3; for (Int k = i + p; k < 50; k += p) { f[k] = 0; } n++; } } "
         "return n; } printf(\"%d\\n\", sieve());",
         "25\n"},
        {"Int16 h[9]; Int32 w[9]; Int64 q[9]; Double d[9]; Int g() { for (Int i = 0; i < 9; i++) { h[i] = (Int16)(i - 4); } "
         "for (Int i = 0; i < 9; i += 2) { w[i] = i * 1000; q[i] = i; } for (Int i = 0; i < 9; i++) { d[i] = i / 2.0; } "
         "Int s = 0; for (Int i = 0; i < 9; i++) { s += h[i] + w[i] + q[i]; } return s + (Int)(d[7] * 2); } printf(\"%d\\n\", g());",
         "20027\n"},
        {"Int m() { Int a[6]; Int b[6]; for (Int i = 0; i < 6; i++) { a[i] = i; b[i] = 10 * i; } Int s = 0; "
         "for (Int i = 5; i >= 0; i--) { s = s * 2 + a[i] + b[i]; } return s; } printf(\"%d\\n\", m());",
         "2838\n"},
        // Early answers of one-result functions (one, two and three parameters), and a void one.
        {"Int fib(Int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } "
         "Int pick(Int a, Int b) { if (a == 0) { return b; } return pick(a - 1, b + a); } "
         "Int three(Int a, Int b, Int c) { if (c > 5) { return 7; } return three(a, b, c + 1) + a * b; } "
         "void say(Int n) { if (n < 1) { return; } printf(\"%d \", n); say(n - 1); } "
         "say(3); printf(\"%d %d %d\\n\", fib(15), pick(4, 1), three(2, 3, 0));",
         "3 2 1 610 11 43\n"},
    };
    for (const Case& c : cases) {
        for (const char* head : {"", "#pragma release(on)\n"}) {
            Run r = vyn(head + c.text);
            EXPECT_EQ(r.out, c.out) << head << c.text;
            EXPECT_EQ(r.status, 0) << head << c.text;
        }
    }
}

}  // namespace
