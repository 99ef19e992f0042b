// Leaves that read their frame only through EBP run on their argument and local cells alone and
// build the frame header only on a way to an error: every error such a leaf raises (a trap jump, a
// fault of code without tests, the data level at its exit, the data stack's reach at its entry) is
// reported, unwound and caught as from the same body with its whole frame, here made so by a call
// of an empty function at the body's start.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

// The script with each '@' gone (leaves) or a call of an empty function there (framed bodies); the
// same first line for both. No statement run at the top level shares a line with a '@'.
std::string variant_(const std::string& text, bool framed)
{
    std::string out = "void z_() { } ";
    for (char c : text) {
        if (c == '@') out += framed ? "z_();" : "";
        else out += c;
    }
    return out;
}

class VynHeadlessLeaves : public orvel::test::VynTextRun {
protected:
    // Both forms print the same, report the same and end the same; `out` is in what they print.
    void expect_as_framed(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            Run leaf = vyn(variant_(c.text, false)), framed = vyn(variant_(c.text, true));
            EXPECT_EQ(leaf.out, framed.out) << c.text;
            EXPECT_EQ(leaf.err, framed.err) << c.text;
            EXPECT_EQ(leaf.status, framed.status) << c.text;
            EXPECT_NE(leaf.out.find(c.out), std::string::npos) << c.text << "\n" << leaf.out << leaf.err;
        }
    }
};

const std::string kCounter = "class C { Int n; void add(Int k) { @n += k; } Int get() { @return n; } }\n";

TEST_F(VynHeadlessLeaves, TrapsReportAndUnwindAsFramed)
{
    const std::string d = "Int d(Int a, Int b) { @return a / b; }\n";
    expect_as_framed({
        // Reported with the leaf and its callers, from a loop's block and from the top level.
        {kCounter + "void f(C c) { for (Int i = 0; i < 3; i++) { c.add(i); } } f(new C); f(NULL);", "NULL pointer"},
        {kCounter + "C c; c.add(1);", "NULL pointer"},
        {d + "Int g(Int z) { Int s = 0; for (Int i = 0; i < 2; i++) { s += d(1, z - i); } return s; } printf(\"%d\\n\", g(2)); g(1);",
         "division by zero"},
        // Taken by try blocks around strong locals, and by a catch function that returns.
        {kCounter + d + "class E { Int v; void dtor() { printf(\"d%d \", v); } }\n"
          "void h(C c) { try { for (Int i = 0; i < 3; i++) { strong E b = new E(); b.v = i; c.add(d(1, 1 - i)); } }\n"
          "  catch (...) { printf(\"caught %d \", errno); } printf(\"h%d\\n\", c.n); } h(new C); h(NULL);",
         "caught -71"},
        {kCounter + d + "catch (String e) { printf(\"<%s>\\n\", e); }\n"
          "void f(C c) { for (Int i = 0; i < 4; i++) { c.add(i); printf(\"%d \", d(8, 2 - i)); } }\n"
          "C c = new C; f(c); printf(\"after %d\\n\", c.n); f(NULL); c.add(1); d(1, 0); printf(\"end %d\\n\", c.n);",
         "end 4"},
        // In tasks, between their suspends.
        {kCounter + "C k = new C; void job(C c) { for (Int i = 0; i < 2; i++) { try { c.add(i); k.add(1); } catch (...) { printf(\"t%d \", errno); } suspend; } }\n"
          "Task t = new Task(&job, NULL); Task u = new Task(&job, k); exec t; exec u; exec t; exec u; printf(\"end %d\\n\", k.n);",
         "t-69 t-69 end 3\n"},
        // Debug code builds every frame as before.
        {"#pragma debug(on)\n" + kCounter + "void f(C c) { c.add(1); } f(new C); f(NULL);", "NULL pointer"},
    });
}

// Code without tests (release code) and a quotient that does not fit fault in the leaf itself.
TEST_F(VynHeadlessLeaves, FaultsReportAndUnwindAsFramed)
{
    const std::string d = "Int d(Int a, Int b) { @return a / b; }\n";
    expect_as_framed({
        {"#pragma release(on)\n" + kCounter + "void f(C c) { for (Int i = 0; i < 3; i++) { c.add(i); } } f(new C); f(NULL);",
         "error"},
        {"#pragma release(on)\n" + kCounter + "void f(C c) { try { c.add(1); } catch (...) { printf(\"caught\\n\"); } } f(NULL); f(NULL);",
         "caught\ncaught\n"},
        {d + "Int m = 1; m = m << 31; void f() { try { d(m, -1); } catch (...) { printf(\"caught %d\\n\", errno); } } f(); d(m, -1);",
         "caught"},
        // A fault in a leaf defined again goes by the new body's frame.
        {"#pragma release(on)\n#pragma can_redef(1)\n" + kCounter + "Int g(C c) { @return c.n; }\nprintf(\"%d\\n\", g(new C));\n"
          "Int g(C c) { Int k = 2; @return c.n + k; }\nprintf(\"%d\\n\", g(new C)); g(NULL);",
         "0\n2\n"},
    });
}

// More or fewer result cells than declared, checked at the exit; arguments and locals between.
TEST_F(VynHeadlessLeaves, DataLevelMismatchesAsFramed)
{
    expect_as_framed({
        {"void h(Int a) { @return a; }\nh(5); printf(\"on\\n\");", "1 element more"},
        {"Int g(Int a, Int b) { Int c; @if (a) return; return b; }\nprintf(\"%d\\n\", g(0, 4)); printf(\"%d\\n\", g(1, 4));",
         "1 element less"},
        {"void h(Int a) { @return a; }\nvoid k() { for (Int i = 0; i < 2; i++) { try { h(i); } catch (...) { printf(\"caught %d\\n\", errno); } } }\n"
         "k(); k();",
         "caught -110"},
    });
}

// Recursion that leaves cells on the data stack and calls a leaf with more of them pending, and
// recursion that runs out of the machine stack around its leaf calls.
TEST_F(VynHeadlessLeaves, RecursionDepthErrorsAsFramed)
{
    expect_as_framed({
        {"Int leaf(Int a, Int b, Int c) { @return a & 1; }\n"
         "Int deep(Int n) { if (n == 1000000) return 7; Int t = leaf(n, n, n); Int r = deep(n + 1); return r + t; }\n"
         "void k() { try { printf(\"%d\\n\", deep(0)); } catch (Int e) { printf(\"return %d\\n\", e); } } k(); k(); deep(0);",
         "return -249\nreturn -249\n"},
        {"Int leaf(Int a, Int b, Int c) { @return a & 1; }\n"
         "Int down(Int n) { if (n == 1000000) return 7; return n + (n * 2 + leaf(n, n + 1, n + 2)) + down(n + 1) + 1; }\n"
         "void k() { try { printf(\"%d\\n\", down(0)); } catch (Int e) { printf(\"data %d\\n\", e); } } k(); k(); down(0);",
         "data -254\ndata -254\n"},
    });
}

// Leaves of every frame shape and their guards answer as framed bodies.
TEST_F(VynHeadlessLeaves, ResultsAsFramed)
{
    expect_as_framed({
        {"Int k() { @return 5; } void n() { @} Int one(Int a) { @return a + 1; }\n"
         "Int64 w(Int a, Int64 b, Int c) { Int64 p = b * a; Int q; @q = c; return p + q; }\n"
         "Int m(Int x) { @if (x < 0) return -1; Int t = x; for (Int i = 0; i < 3; i++) { t += i; } return t; }\n"
         "Int f() { Int s = 0; for (Int i = -2; i < 3; i++) { n(); s += one(i) + m(i) + k(); } return s; }\n"
         "printf(\"%d %d %d %lld\\n\", f(), m(-3), one(k()), w(3, 1000000000000, 7));",
         " 6 "},
        // Callers compiled against a leaf reach a body with a frame defined after it, and a leaf again.
        {"#pragma can_redef(1)\nInt e(Int x) { return x + 1; }\nInt d(Int a, Int b) { @return a / b; }\n"
         "Int f() { Int s = 0; for (Int i = 1; i < 4; i++) { s += d(12, i); } return s; }\nprintf(\"%d \", f());\n"
         "Int d(Int a, Int b) { return e(a) / b; }\nprintf(\"%d \", f());\nInt d(Int a, Int b) { @return a - b; }\nprintf(\"%d\\n\", f());",
         "22 23 30\n"},
    });
}

}  // namespace
