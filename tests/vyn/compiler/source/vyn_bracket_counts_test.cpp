// The bracket counters of the token reader through the vyn host: a directive's condition counts
// its own brackets from its first token on, and a text or file that ends inside a parenthesis or
// a square bracket is an error before any of that statement runs.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynBracketCounts = orvel::test::VynTextRun;

TEST_F(VynBracketCounts, ConditionsMayStartWithAParenthesis)
{
    expect_output({
        {"#if (1)\nprintf(\"yes\\n\");\n#endif\n", "yes\n"},
        {"#if (0) || (2 > 1)\nprintf(\"yes\\n\");\n#else\nprintf(\"no\\n\");\n#endif\n", "yes\n"},
        {"#if 0\n#elif (1)\nprintf(\"elif\\n\");\n#endif\n", "elif\n"},
        // A function-like macro whose expansion starts with "(".
        {"#define AREA(w, h) ((w) * (h))\n#if AREA(2, 3) == 6\nprintf(\"first\\n\");\n#else\nprintf(\"second\\n\");\n#endif\n"
         "printf(\"%d\\n\", AREA(4, 5));",
         "first\n20\n"},
    });
    write("area.vyn", "#define AREA(w, h) ((w) * (h))\n#if AREA(2, 3) == 6\nprintf(\"first\\n\");\n#else\n"
                      "printf(\"second\\n\");\n#endif\n");
    Run r = vyn_args("area.vyn");
    EXPECT_EQ(r.out, "first\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(VynBracketCounts, TextsEndingInsideABracketAreRefused)
{
    expect_report({
        {"printf(\"a\\n\"", "error C0133: expected ')'"},
        {"printf(\"a\\n\", (1 + 2", "error C0133: expected ')'"},
        {"Int32[4] a; a[1", "error C0129: expected ']'"},
        {"void f() { printf(\"a\\n\"", "error C0133: expected ')'"},
    });
    // Nothing of the unfinished statement ran.
    Run r = vyn("printf(\"a\\n\"");
    EXPECT_EQ(r.out.find("a\n"), std::string::npos) << r.out;
    write("open.vyn", "printf(\"b\\n\");\nprintf(\"c\\n\"\n");
    r = vyn_args("open.vyn");
    EXPECT_EQ(r.out.substr(0, 2), "b\n") << r.out;
    EXPECT_NE(r.out.find("error C0133: expected ')'"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -133\n");
}

// A missing ')' that a catch function takes is reported once: the closer read over after the
// report closes the parenthesis, and the statement goes on after it.
TEST_F(VynBracketCounts, AParenthesisClosedAfterATakenReportIsNotReportedAgain)
{
    const std::string handler = "catch (String e) { printf(\"<%s>\\n\", e); } ";
    for (const char* text : {"if (1 2) printf(\"a\"); printf(\"b\\n\");",
                             "void f() { if (1 2) printf(\"a\"); printf(\"b\\n\"); } f();"}) {
        Run r = vyn(handler + text);
        EXPECT_EQ(r.out, "<error C0133: expected ')'>\nab\n") << text;
        EXPECT_EQ(r.status, 0) << text;
    }
}

// A missing ')' whose closer the reading over does not find before the end of the text is still
// reported once: the report closes the parenthesis.
TEST_F(VynBracketCounts, AParenthesisLeftOpenToTheEndAfterATakenReportIsReportedOnce)
{
    const std::string handler = "catch (String e) { printf(\"<%s>\\n\", e); } ";
    expect_output({
        {handler + "if (1 2 { printf(\"a\"); }", "<error C0133: expected ')'>\n"},
        {handler + "for (Int32 i = 0; i < 2; i++ { printf(\"a\"); }",
         "<error C0133: expected ')'>\n<error C0114: expected '{'>\n"},
    });
}

// A literal or comment left open at the end of a text is refused as a bracket is; a file's ends so
// already. Macro texts keep quotes of their own.
TEST_F(VynBracketCounts, TextsEndingInsideALiteralOrCommentAreRefused)
{
    expect_report({
        {"String s = \"abc", "error C0156: end of file in open quotes"},
        {"printf(\"a\\n", "error C0156: end of file in open quotes"},
        {"String s = \"a\\\"", "error C0156: end of file in open quotes"},
        {"Char c = 'a", "error C0156: end of file in open quotes"},
        {"printf(\"a\\n\"); /* open", "error C0155: end of file in open comment"},
    });
    expect_output({
        {"#define Q(x) #x\nprintf(\"%s %s\\n\", Q(abc), \"a\\\"b\"); // to the end", "abc a\"b\n"},
    });
    write("quote.vyn", "String s = \"abc");
    Run r = vyn_args("quote.vyn");
    EXPECT_NE(r.out.find("error C0156: end of file in open quotes"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
