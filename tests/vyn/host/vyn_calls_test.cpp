// Calls of the runtime's printing words through the vyn host: output, reports and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynCalls = orvel::test::VynTextRun;

// Each script runs by itself and must give exactly this output, an empty error stream and status
// 0. Among the forms covered are a format with no arguments, arguments written without commas
// (`"ab" 255` fills `%s|%x` as `ab|ff`), and an integer after two Doubles, which reads as 3 only
// if each Double was taken at its full width.
TEST_F(VynCalls, PrintWordsTakeAFormatAndItsArguments)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"printf(\"%d\\n\", 7/2);", "3\n"},
        {"Int32 x = 5; printf(\"%d %d\\n\", x, x*2);", "5 10\n"},
        {"printf(\"none\\n\");", "none\n"},
        {"printf(\"%s|%x\\n\" \"ab\" 255);", "ab|ff\n"},
        {"printf(\"%d\\n\", 1); printf(\"%d\\n\", 2);", "1\n2\n"},
        {"Double d = 0.25; printf(\"%f|%g|%d\\n\", 2.5, d, 3);", "2.500000|0.25|3\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        // Compilation warnings land in this same stream, so the exact comparison also fails on an
        // unexpected warning.
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// Words without definition are called with a warning; their arguments are one expression.
TEST_F(VynCalls, WordsWithoutDefinitionAreCalledWithAWarning)
{
    // A true comparison prints as -1. The exact text allows one warning, for `randn`, and none for
    // `mem_total`.
    Run r = vyn("printf(\"%d %d\\n\", randn(10) < 10, mem_total() > 0);");
    EXPECT_EQ(r.out, "warning W0001: call of function \"randn(...)\" without definition in VYN\n-1 -1\n");
    EXPECT_EQ(r.status, 0);
    // Only the absence of the warning is checked here; the numbers printed are left open.
    r = vyn("#pragma warn(0)\nprintf(\"%d\\n\", randn(5), 5);");
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    r = vyn("undefined_word(1, 2);");
    EXPECT_NE(r.out.find("undefined word \"undefined_word\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    // After the argument 1 the parser wants the closing parenthesis, so a second value without a
    // comma is an error here, though `printf` accepts such a list.
    r = vyn("printf(\"%d\\n\", mem_total(1 2);");
    EXPECT_NE(r.out.find("expected ')'"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -133\n");
}

// Values that cross to the native side: a Float passed to '...' arrives as a Double, a String
// made by formatting reads back as its text, a native routine without declaration gives its result.
TEST_F(VynCalls, ValuesCrossToNativeRoutinesIntact)
{
    // The 7 between two reals prints correctly only if the Float before it was widened. 61000
    // reads as 1 min 1 sec, so `time_str` takes milliseconds.
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"Float f = 1.5F; printf(\"%f %d %f\\n\", f, 7, -2.25F);", "1.500000 7 -2.250000\n"},
        {"String s = str_printf(\"a%db\", 5); printf(\"%s|%s\\n\", s, str_printf(\"%s%d\", \"x\", 12));", "a5b|x12\n"},
        {"String t = \"abc\"; t += \"d\"; printf(\"%s\\n\", t);", "abcd\n"},
        {"#pragma warn(0)\nprintf(\"[%s] %d\\n\", time_str(61000), clock() < 100000);", "[time - 1 min 1 sec] -1\n"},
        {"UInt32 t = clock(); clock(); printf(\"%d\\n\", t < 100000);", "-1\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

TEST_F(VynCalls, BadArgumentListsAreReported)
{
    // The format plus 32 ones makes 33 arguments, one more than the limit of 32 that the message
    // names.
    std::string many = "printf(\"%d\"";
    for (int i = 0; i < 32; ++i) many += ", 1";
    many += ");";
    const struct {
        std::string text;
        const char* out;
        const char* err;
    } cases[] = {
        {"printf(\"%d\\n\",, 2);", "missing argument in call of function \"printf\"", "result -144\n"},
        {"printf();", "incorrect number of arguments in call of function \"extern printf(const CString, ...)\": is 0, must be 2",
         "result -148\n"},
        {many, "too many arguments in call of function \"printf\" (at most 32)", "result -101\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        // The message is searched for inside the output, while the result line on the error stream
        // must match whole.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

}  // namespace
