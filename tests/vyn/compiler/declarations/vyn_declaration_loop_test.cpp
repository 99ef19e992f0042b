// The declaration loop through the vyn host: stray tokens and misused words with their result
// codes, template heads without a function or class, and exit and reinit ending the text.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynDeclarationLoop = orvel::test::VynTextRun;

// Each row is run as its own text. Statements ahead of the bad token have already run when it is
// reported: the first row prints "ran" before the error, while the text starting with ':' never
// reaches its printf.
TEST_F(VynDeclarationLoop, StrayAndMisusedTokensStopTheText)
{
    struct Case {
        const char* text;
        // Script output and error report arrive in one stream and are compared whole, so a second
        // report after the first would fail the row.
        const char* report;
        // The result is the report's code negated: C0136 gives "result -136".
        const char* err;
    } cases[] = {
        {"printf(\"ran\\n\"); )", "ran\nerror C0136: unexpected ')'\n", "result -136\n"},
        {"Int32 a; }", "error C0116: unexpected '}'\n", "result -116\n"},
        {": printf(\"no\\n\");", "error C0119: unexpected ':'\n", "result -119\n"},
        {"do;", "error C0158: incorrect usage of reserved identifier \"do\"\n", "result -158\n"},
        {"union x;", "error C0158: incorrect usage of reserved identifier \"union\"\n", "result -158\n"},
        {"foo bar", "error C0122: incorrect usage of word \"bar\"\n", "result -122\n"},
        {"template<T> Int32 f x", "error C0101: incorrect token \"x\" after template, must be 'fnc', 'op' or 'class'\n",
         "result -101\n"},
        {"template<T> Int32 f", "error C0101: incorrect token after template, must be 'fnc', 'op' or 'class'\n",
         "result -101\n"},
        {"<T> Int32 v;", "error C0101: incorrect token \"Int32\" after <...>, must be 'fnc', 'op', or 'class'\n",
         "result -101\n"},
        {"<T>", "error C0101: incorrect token after <...>, must be 'fnc', 'op', or 'class'\n", "result -101\n"},
    };
    for (const Case& c : cases) {
        // The checks below don't stop the loop on failure; the streamed text tells which row
        // failed.
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.report) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

// Both words end the text from inside a loop or function, not just the enclosing block. In the
// while row, i = 0 and i = 1 are printed, then exit comes before i++, so neither 2 nor "after"
// appears.
TEST_F(VynDeclarationLoop, ExitAndReinitEndTheText)
{
    struct Case {
        const char* text;
        const char* out;
        const char* err;
        // Status alone can't tell exit from running to the end, as both give 0; only exit leaves
        // "result 3" in err.
        int         status;
    } cases[] = {
        {"", "", "", 0},
        {";;,;", "", "", 0},
        {"printf(\"a\\n\"); exit; printf(\"b\\n\");", "a\n", "result 3\n", 0},
        {"Int32 i = 0; while (i < 3) { printf(\"%d\\n\", i); if (i == 1) exit; i++; } printf(\"after\\n\");",
         "0\n1\n", "result 3\n", 0},
        {"void f() { exit; } f(); printf(\"after\\n\");", "", "result 3\n", 0},
        {"reinit; printf(\"after\\n\");", "", "result 4\n", 1},
        {"void f() { reinit; } f(); printf(\"after\\n\");", "", "result 4\n", 1},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
    // exit in an included file ends the including file too.
    write("ex.vyn", "printf(\"1\\n\");\nexit;\nprintf(\"2\\n\");\n");
    // Both files must exist before the run; "1" alone in the output shows that neither file
    // continued past the exit.
    write("m.vyn", "#include \"ex.vyn\"\nprintf(\"3\\n\");\n");
    Run r = vyn_args("m.vyn");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "result 3\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
