// Conformance of scripts run through the vyn host: literal forms and the kinds they get, escapes,
// comments, word lengths, directives written without their arguments, and macro uses.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceLexer = orvel::test::VynTextRun;

// Each literal form gets its kind: the size shows 32 or 64 bits and Float against Double, a
// comparison with a signed -1 held in a variable shows an unsigned kind.
TEST_F(VynConformanceLexer, LiteralFormsGetTheirKinds)
{
    expect_output({
        // Decimal: Int32 up to 2147483629, 64-bit from 2147483630 except 2147483648 (UInt32).
        {"printf(\"%d %d %d %d %d %d\\n\", sizeof(2147483629), sizeof(2147483630), sizeof(2147483647), "
         "sizeof(2147483648), sizeof(2147483649), sizeof(4294967295));",
         "4 8 8 4 8 8\n"},
        // Suffixes: D dropped, F float, L and LL 64-bit, U unsigned, in either case and order.
        {"printf(\"%d %d %d %d %d %d %d %d\\n\", sizeof(5D), sizeof(5F), sizeof(5L), sizeof(5LL), sizeof(5U), "
         "sizeof(5UL), sizeof(5lu), sizeof(1.5));",
         "4 4 8 8 4 8 8 8\n"},
        // A fraction or exponent with F is a Float, without it a Double.
        {"printf(\"%d %d %d %f %f %f\\n\", sizeof(1e5), sizeof(2.5e-1F), sizeof(.5), 1.5e+3, 2.5E-1, .5);",
         "8 4 8 1500.000000 0.250000 0.500000\n"},
        // Based literals: hexadecimal, octal, binary, without regard to the prefix's case.
        {"printf(\"%d %d %d %d %d %d\\n\", 0x1F, 0X1f, 017, 0b101, 0B11, sizeof(0b1L));", "31 31 15 5 3 8\n"},
        {"Int32 m = -1; printf(\"%d %d %d %d %d\\n\", 0x1F > m, 017 > m, 0b1 > m, 5U > m, 2147483648 > m);", "0 0 0 0 0\n"},
        // The largest values of each width.
        {"printf(\"%u %u %Lu %Lu %Ld\\n\", 0xFFFFFFFF, 037777777777, 0xFFFFFFFFFFFFFFFFL, 18446744073709551615, "
         "9007199254740993);",
         "4294967295 4294967295 18446744073709551615 18446744073709551615 9007199254740993\n"},
        // 1..5 is a range.
        {"printf(\"%d %d\\n\", 5 in 1..5, 6 in 1..5);", "-1 0\n"},
    });
    expect_report({
        {"Int64 a = 0x100000000;", "error C0101: integer number overflow 0x100000000"},
        {"Int64 a = 0x10000000000000000L;", "error C0101: 64-bit number overflow 0x10000000000000000L"},
        {"Int64 a = 18446744073709551616;", "error C0101: 64-bit number overflow 18446744073709551616"},
        {"Double d = 1e400;", "error C0101: double number overflow 1e400"},
        {"Float f = 5FU;", "error C0101: float literal cannot be unsigned"},
        {"Int32 a = 12ab;", "error C0101: bad number 12ab"},
        {"Int32 a = 09;", "error C0101: bad number 09"},
        {"Int32 a = 0b102;", "error C0101: bad number 0b102"},
    });
}

// Escapes in strings and character literals; a backslash before any other character is that
// character; a character literal of one character is its byte, an empty one 0.
TEST_F(VynConformanceLexer, EscapesInStringsAndCharacters)
{
    expect_output({
        {R"(printf("[%s][%s]\n", "a\tb\\c\"d\qe", "x\ny\rz");)", "[a\tb\\c\"dqe][x\ny\rz]\n"},
        {R"(printf("[%s]\n", "\b\0\x41");)", "[b0x41]\n"},
        {R"(printf("%d %d %d %d %d %d %d %d %d\n", 'a', '\n', '\t', '\r', '\\', '\'', '\"', '\0', '');)",
         "97 10 9 13 92 39 34 48 0\n"},
        {"String s = \"a\r\nb\"; printf(\"%d\\n\", s.size());", "3\n"},
    });
    expect_report({
        {"Int32 c = 'ab';", "error C0101: character literal too long - 2 characters. Must be 1"},
        {"Int32 c = '\\n\\t\\r';", "error C0101: character literal too long - 3 characters. Must be 1"},
        {"printf(\"x\\n\"); \"open", "error C0156: end of file in open quotes"},
        {"printf(\"x\\n\"); 'a", "error C0156: end of file in open quotes"},
    });
}

// Block comments nest; one cut by the end of the text is reported; a line comment may end it.
TEST_F(VynConformanceLexer, CommentsNestAndOpenOnesAreReported)
{
    expect_output({
        {"/* a /* b */ c */ printf(\"x\\n\");", "x\n"},
        {"/* a /* b /* c */ */ d */ printf(\"x\\n\"); // to the end", "x\n"},
        {"printf(\"%d\\n\", 1 /* in */ + /**/ 2);", "3\n"},
    });
    expect_report({
        {"/* a /* b */ c printf(\"x\\n\");", "error C0155: end of file in open comment"},
        {"printf(\"x\\n\"); /* open", "error C0155: end of file in open comment"},
    });
}

// Words, string literals and number texts at their lengths and one past them.
TEST_F(VynConformanceLexer, WordsAndLiteralsAtTheirLimits)
{
    const std::string name(1019, 'a');
    const std::string fraction = "1." + std::string(253, '0');
    expect_output({
        {"Int32 " + name + " = 3; printf(\"%d\\n\", " + name + ");", "3\n"},
        {"String s = \"" + std::string(16383, 'x') + "\"; printf(\"%d\\n\", s.size());", "16383\n"},
        {"printf(\"%f\\n\", " + fraction + ");", "1.000000\n"},
    });
    expect_report({
        {"Int32 " + name + "b = 3;", "error C0101: word too long - more than 1019 characters"},
        {"String s = \"" + std::string(16384, 'x') + "\";", "error C0101: string literal too long - more than 16383 characters"},
        {"printf(\"%f\\n\", " + fraction + "0);", "error C0101: number too long - more than 255 characters"},
    });
}

// Macro formals, argument texts and expansions in one token read at their limits and one past them.
TEST_F(VynConformanceLexer, MacroFormalsAndArgumentsAtTheirLimits)
{
    std::string formals = "a0", arguments = "0";
    for (int i = 1; i < 32; ++i) {
        formals += ",a" + std::to_string(i);
        arguments += "," + std::to_string(i);
    }
    const std::string argument(16375, 'x');
    // A chain of macros each naming the next: 1000 expansions in one token read, then 1001.
    std::string chain;
    for (int i = 0; i < 1000; ++i) chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    expect_output({
        {"#define F(" + formals + ") a31\nprintf(\"%d\\n\", F(" + arguments + "));", "31\n"},
        {"#define S(a) #a\nString s = S(" + argument + ");\nprintf(\"%d\\n\", s.size());", "16375\n"},
        {chain + "#define M1000 7\nprintf(\"%d\\n\", M1);", "7\n"},
    });
    expect_report({
        {"#define F(" + formals + ",a32) a32\n", "error C0101: too many macro or template formals - more than 32"},
        {"#define S(a) #a\nString s = S(" + argument + "x);\n",
         "error C0101: macro or template argument too long - more than 16375 characters"},
        {chain + "#define M1000 7\nprintf(\"%d\\n\", M0);", "error C0101: recursive macros not allowed"},
    });
}

// A directive written without its arguments reports what its line lacks and leaves the next line
// to be compiled.
TEST_F(VynConformanceLexer, DirectivesWithoutArgumentsKeepTheNextLine)
{
    for (const char* text : {"#pragma\nprintf(\"ok\\n\");", "#option\nprintf(\"ok\\n\");"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("warning W0001: '"), std::string::npos) << text << "\n" << r.out;
        EXPECT_NE(r.out.find("ok\n"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << text;
    }
    expect_output({
        {"#pragma warn\nprintf(\"ok\\n\");", "ok\n"},
        {"#pragma push\n#pragma pop\nprintf(\"ok\\n\");", "ok\n"},
        {"#endif\nprintf(\"ok\\n\");", "ok\n"},
        {"#hide\nprintf(\"ok\\n\");", "ok\n"},
        {"#unhide\nprintf(\"ok\\n\");", "ok\n"},
        {"#undef\nprintf(\"ok\\n\");", "ok\n"},
        {"Int32 g = 1;\n#hide g\n#unhide g\nprintf(\"%d\\n\", g);", "1\n"},
    });
    expect_report({
        {"#include\nprintf(\"ok\\n\");", "error C0101: expecting string expression in #include or #import"},
        {"#import\nprintf(\"ok\\n\");", "error C0101: expecting string expression in #include or #import"},
        {"#include", "error C0101: expecting string expression in #include or #import"},
        {"#\nprintf(\"ok\\n\");", "error C0101: illegal use of '#'"},
        {"#frob\n", "error C0101: unknown preprocessor directive 'frob'"},
        {"#error\n", "error C0101: user defined error \"\""},
        {"#error \"boom\"\n", "error C0101: user defined error \"boom\""},
        {"#pragma pop\n", "error C0101: pragmas stack underflow"},
        {"#option debug\n", "error C0101: illegal argument \"\" for option \"debug\""},
        {"#define\n", "error C0137: expected identifier"},
    });
}

// Pragmas and options with bad values: warnings go on, the rest stops the text.
TEST_F(VynConformanceLexer, PragmasAndOptionsWithBadValues)
{
    const Case warnings[] = {
        {"#pragma frob\nprintf(\"ok\\n\");", "warning W0001: 'pragma \"frob\" not found"},
        {"#pragma mem_area(xyz)\nprintf(\"ok\\n\");",
         "warning W0001: pragma \"mem_area\": argument must be 'fnc', 'task', or 'glob', not 'xyz'"},
        {"#pragma warn(nosuch)\nprintf(\"ok\\n\");", "warning W0001: value \"nosuch\" for pragma \"warn\" not found"},
        {"#option debug(off)\n#pragma debug(on)\nprintf(\"ok\\n\");",
         "warning W0001: can't change the value of pragma \"debug\" to \"on\", because of it is already set by option "
         "\"debug\" to \"off\""},
        {"#option debug(on)\n#option debug(off)\nprintf(\"ok\\n\");",
         "warning W0001: option \"debug\" already has value \"on\", new value \"off\" ignored"},
        {"#option frob(bar)\nprintf(\"ok\\n\");", "warning W0001: '#option frob(bar)' not found"},
    };
    for (const Case& c : warnings) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_NE(r.out.find("ok\n"), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.text;
    }
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "#pragma push\n";
    expect_report({
        {nine, "error C0101: pragmas stack overflow"},
        {"#pragma inline(5\nprintf(\"x\\n\");", "error C0101: '#pragma inline(5'- expected ')'"},
        {"#option debug(on\n", "error C0101: '#option debug(on'- expected ')'"},
        {"#option debug(bar)\n", "error C0101: illegal argument \"bar\" for option \"debug\""},
    });
}

// A number switches a pragma by its value: 1 turns the index checks on as "on" does. A word that
// is no value of the pragma is left before the ")".
TEST_F(VynConformanceLexer, PragmaNumbersAndUnknownValueWords)
{
    expect_report({
        {"#pragma chk_index(1)\nInt32[3] a; Int32 i = 5; a[i] = 1;", "error C0101: array index (5) is more then maximum (2)"},
        {"#pragma chk_ret(yes)\n", "error C0101: '#pragma chk_ret(yes'- expected ')'"},
    });
}

// Macros with arguments, nested, pasted and stringized; used before their definition and after
// #undef they are plain undefined words.
TEST_F(VynConformanceLexer, MacroUses)
{
    expect_output({
        {"#define F(a,b) a+b\nprintf(\"%d %d\\n\", F(1,2), F(1,,2));", "3 3\n"},
        {"#define SQ(x) ((x)*(x))\nprintf(\"%d\\n\", SQ(SQ(2)));", "16\n"},
        {"#define T(a) a\n#define U(a) T(a)+T(a)\nprintf(\"%d\\n\", U(3));", "6\n"},
        {"#define E(a)\nprintf(\"[%d]\\n\", 1 E(2) + 1);", "[2]\n"},
        {"#define Q(s) s\nprintf(\"%s %d\\n\", Q(\"a,b\"), Q('x'));", "a,b 120\n"},
        {"#define L(a) a \\\n + a\nprintf(\"%d\\n\", L(4));", "8\n"},
        {"#define P(a,b) a ## b\nInt32 xy = 9;\nprintf(\"%d\\n\", P(x, y));", "9\n"},
        {"#define C3(a,b,c) a##b##c\nInt32 xy1 = 7;\nprintf(\"%d\\n\", C3(x,y,1));", "7\n"},
        {"#define S(a) \"a\" #a 'a'\nprintf(\"%s %s %d\\n\", S(zz));", "a zz 97\n"},
        {"#define R(a) #a\nprintf(\"%s|\\n\", R(  spaced   out  ));", "spaced out|\n"},
        {"#define X 5\n#define X 6\nprintf(\"%d\\n\", X);", "6\n"},
        {"#macro M(a)\nprintf(\"%d\\n\", a);\nprintf(\"%d\\n\", a*2);\n#endm\nM(21)", "21\n42\n"},
    });
    expect_report({
        {"printf(\"%d\\n\", X);\n#define X 5\n", "undefined word \"X\""},
        {"#define X 5\n#undef X\nprintf(\"%d\\n\", X);", "undefined word \"X\""},
        {"#define F(a,b) a+b\nprintf(\"%d\\n\", F(1,2,3));", "incorrect number of macro or template arguments, is 3, must be 2"},
        {"#define F(a) (a)\nprintf(\"%d\\n\", F);", "incorrect number of macro or template arguments, is 0, must be 1"},
        {"#define A B\n#define B A\nA", "error C0101: recursive macros not allowed"},
        {"#define S \"abc\n", "error C0101: open quote '\"' in macro definition of \"S\""},
        {"#define F(a,,b) a\n", "error C0101: empty macro parameter"},
        {"#define F(a b) a\n", "error C0101: illegal character 'b' in macro formals"},
        {"#define F(a,\nb) a\n", "error C0133: expected ')'"},
        {"#macro M(a)\na a", "error C0101: unexpected end of file in body of macro \"M\""},
        {"#define F(a) a\nprintf(\"%d\\n\", F(1]));", "error C0159: expected '['"},
        {"#define F(a) a\nprintf(\"%d\\n\", F(1}));", "error C0114: expected '{'"},
        {"#define F(a) a\nprintf(\"%d\\n\", F([1));", "error C0101: unexpected end of file in macro or template arguments"},
    });
}

}  // namespace
