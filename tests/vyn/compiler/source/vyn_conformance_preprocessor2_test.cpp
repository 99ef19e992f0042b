// Conformance of scripts run through the vyn host: source text, the lexer and the preprocessor.
// Lines joined by a backslash, include names computed by constant expressions, quoted macro
// arguments and the pragma stack.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformancePreprocessor2 = orvel::test::VynTextRun;

// A backslash right before a line end (LF or CR LF) removes both, inside a word or number and
// between words; lines stay counted.
TEST_F(VynConformancePreprocessor2, BackslashBeforeALineEndJoinsTheLines)
{
    expect_output({
        {"Int32 ab\\\ncd = 5; printf(\"%d\\n\", abcd);", "5\n"},
        {"Int32 ab\\\r\ncd = 6; printf(\"%d\\n\", abcd);", "6\n"},
        {"Int32 y = 12\\\n34; printf(\"%d\\n\", y);", "1234\n"},
        {"Int32 y = 1 +\\\n 2; printf(\"%d\\n\", y);", "3\n"},
        {"Int32 y = 4 \\\n; String s = \"a\\\nb\"; printf(\"%d %d\\n\", y, s.size());", "4 2\n"},
    });
    write("j.vyn", "Int32 a\\\nb = 1;\nInt32 c = ;\n");
    Run r = vyn_args("j.vyn");
    EXPECT_NE(r.out.find("j.vyn(3) : error C0138: illegal operand"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// The name after #include or #import is the value of a constant expression of a text kind;
// anything else is refused with the include message.
TEST_F(VynConformancePreprocessor2, IncludeNamesAreConstantTextExpressions)
{
    std::filesystem::create_directory(scratch_ / "d");
    write("d/inc.vyn", "printf(\"in inc\\n\");\n");
    expect_output({
        {"#include \"d/\" + \"inc\"\nprintf(\"after\\n\");", "in inc\nafter\n"},
        {"const CString P = \"d/\";\n#include P + \"inc.vyn\"\n", "in inc\n"},
        {"String n = \"d/inc\";\n#include n\n", "in inc\n"},
        {"#define NAME \"d/inc\"\n#include NAME\n", "in inc\n"},
        {"#include <d/inc>\n", "in inc\n"},
        // Between "<" and ">" the parameters of the macro the line stands in are its arguments.
        {"#macro INC(dir, f)\n#include <dir/f>\n#endm\nINC(d, inc)\nprintf(\"after\\n\");", "in inc\nafter\n"},
        {"#define INC(f) \\\n#include <f>\nINC(d/inc.vyn)\n", "in inc\n"},
    });
    expect_report({
        {"#include 5\n", "error C0101: expecting string expression in #include or #import"},
        {"#include undefined_name\n", "error C0101: expecting string expression in #include or #import"},
        {"CString p = NULL;\n#include p\n", "error C0101: expecting string expression in #include or #import"},
        {"#include \"d/\" + \"none\"\n", "error C0101: include file \"d/none\" not found"},
    });
}

// A macro argument quoted by "#" must end with "#" on its line.
TEST_F(VynConformancePreprocessor2, QuotedMacroArgumentsEndWithTheirMark)
{
    expect_output({{"#define M(a) a\nprintf(\"%d\\n\", M(#1, 2#));", "1\n"}});
    expect_report({
        {"#define M(a) a\nprintf(\"%d\\n\", M(#1));\n#define N 2\n", "error C0101: expected \"#\" at the end of macro argument"},
    });
}

// The push pragma saves the block and may carry a value of its own; pop restores it.
TEST_F(VynConformancePreprocessor2, PushPragmaTakesAValue)
{
    expect_output({
        {"#pragma push(1)\n#pragma warn(0)\n#pragma foo\n#pragma pop\n#pragma bar\n",
         "warning W0001: 'pragma \"bar\" not found\n"},
        {"#pragma warn(push, 0)\n#pragma foo\n#pragma pop\n#pragma bar\n", "warning W0001: 'pragma \"bar\" not found\n"},
    });
    expect_report({{"#pragma push(on\n", "error C0101: '#pragma push(on'- expected ')'"}});
}

// A report after an included file ended names the includer and its line, with line records on
// (debug) and off.
TEST_F(VynConformancePreprocessor2, ReportsAfterAnIncludedFileNameTheIncluder)
{
    write("inc.vyn", "Int32 a = 1;\n");
    for (const char* first : {"", "#pragma debug(on)\n"}) {
        write("main.vyn", std::string(first) + "#include \"inc.vyn\"\n\nInt32 y = ;\n");
        Run r = vyn_args("main.vyn");
        int line = *first ? 4 : 3;
        EXPECT_NE(r.out.find("main.vyn(" + std::to_string(line) + ") : error C0138: illegal operand"), std::string::npos)
            << first << r.out;
        EXPECT_EQ(r.status, 1);
    }
}

// A condition of #if or #elif holds when its value is not zero: a real or 64-bit value by its
// whole value, not only by its low cell.
TEST_F(VynConformancePreprocessor2, WideConditionsHoldByTheirWholeValue)
{
    auto script = [](const char* value) {
        return std::string("#if 0\n#elif ") + value + "\nprintf(\"T\\n\");\n#else\nprintf(\"F\\n\");\n#endif\n";
    };
    for (const char* value : {"1.5", "0.5", "0x100000000L", "3000000000", "1"})
        expect_output({{script(value), "T\n"}});
    for (const char* value : {"0.0", "0L", "1.5 - 1.5", "0"})
        expect_output({{script(value), "F\n"}});
}

// The end of an included file ends a directive line: a #define on the file's last line without a
// line end takes nothing from the including file.
TEST_F(VynConformancePreprocessor2, DefinitionsEndWithTheirIncludedFile)
{
    write("x.vyn", "#define X 5");
    write("f.vyn", "#define F(a) a + 1");
    write("e.vyn", "#define E");
    expect_output({
        {"#include \"x\"\nprintf(\"%d\\n\", X);", "5\n"},
        {"#include \"f\"\nprintf(\"%d\\n\", F(1) * 2);", "3\n"},
        {"#include \"e\"\nprintf(\"%d\\n\", 1 E);", "1\n"},
    });
}

// The word text of one statement has room for long expressions: a sum of 40 products of indexed
// elements, at top level and in a body.
TEST_F(VynConformancePreprocessor2, LongExpressionsFitTheWordText)
{
    std::string sum;
    for (int i = 0; i < 40; ++i) sum += (i ? " + a[" : "a[") + std::to_string(i % 3) + "] * b[" + std::to_string(i % 3) + "]";
    const std::string arrays = "Int32[] a = {1, 2, 3}; Int32[] b = {4, 5, 6}; ";
    expect_output({
        {arrays + "Int32 s = " + sum + "; printf(\"%d\\n\", s);", "420\n"},
        {"void f() { " + arrays + "Int32 s = " + sum + "; printf(\"%d\\n\", s); } f();", "420\n"},
    });
}

// Conditional lines may stand inside a statement: the condition's own expression leaves the
// statement's operands, argument list and recorded tokens as they were, at top level and in a
// body, whichever branch is taken.
TEST_F(VynConformancePreprocessor2, ConditionsInsideAStatementLeaveItWhole)
{
    expect_output({
        {"Int32 a = 1 +\n#if 0\n2\n#else\n3\n#endif\n;\nprintf(\"%d\\n\", a);", "4\n"},
        {"Int32 a = 1 +\n#if 1 + 1 == 2\n2\n#elif 1\n3\n#endif\n;\nprintf(\"%d\\n\", a);", "3\n"},
        {"printf(\"%d\\n\",\n#if 1\n3\n#endif\n);", "3\n"},
        {"printf(\"%d %d\\n\", 7\n#if 0\n#endif\n, 8);", "7 8\n"},
        {"Int32 x = 5; x = x\n#if 1\n#endif\n; printf(\"%d\\n\", x);", "5\n"},
        {"void f() { Int32 k; k = 2 *\n#if 0\n5\n#elif 2 > 1\n10\n#endif\n; printf(\"%d\\n\", k); } f();", "20\n"},
    });
}

}  // namespace
