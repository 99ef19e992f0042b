// Conformance of scripts run through the vyn host: formatted output and the texts of numbers.
// Reals become text through the runtime's own "%f"; "%n" stores the count of characters so far;
// texts formatted into Strings take the console's escapes and tab stops.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceFormatting = orvel::test::VynTextRun;

// A real made into a String, written to a text file or appended to a string stream reads as
// printf's "%f" of it: halves round up, only 17 digits are significant, NaN and infinity take the
// formatter's names with the value's sign, a subnormal value is "subn".
TEST_F(VynConformanceFormatting, RealsBecomeTextAsPrintfWritesThem)
{
    expect_output({
        {"Double a = 0.0078125; String s = a; String t; t << a; cout << a << \" \" << s << \" \" << t << endl; "
         "printf(\"%f\\n\", a);",
         "0.007813 0.007813 0.007813\n0.007813\n"},
        {"Float f = 0.0390625; String s = f; cout << s << \" \" << f << endl;", "0.039063 0.039063\n"},
        {"Double a = 1e23; String s = a; printf(\"%s|%f\\n\", s, a);",
         "99999999999999992000000.000000|99999999999999992000000.000000\n"},
        {"Double z = 0.0; Double n = -(z / z); Double i = -1.0 / z; String s = n; String t = i; cout << s << \" \" << t << "
         "\" \" << 1.0 / z << endl;",
         "nan -inf inf\n"},
        {"Double a = 1e-300; Double b = a * 1e-20; String s = b; cout << s << \" \" << b << endl;", "subn subn\n"},
    });
}

// printf of a Double that is no number of digits: infinity from a product or a division at run
// time, NaN and a subnormal value print their names with the value's sign, padded by the width with
// blanks whatever the '0' and '#' flags say; a Float goes as four bytes, read by "%r".
TEST_F(VynConformanceFormatting, PrintfNamesInfinityNanAndSubnormalDoubles)
{
    expect_output({
        {"Double d = 1e300; Double e = d * d; printf(\"%g|%G|%e|%f|%+g\\n\", e, e, -e, e, e);",
         "inf|INF|-inf|inf|+inf\n"},
        {"Double z = 0.0; Double i = -1.0 / z; Double n = -(z / z); printf(\"[%6g][%-6g][%06g][%#g][%E]\\n\", i, i, n, n, n);",
         "[  -inf][-inf  ][   nan][nan][NAN]\n"},
        {"Double a = 1e-300; Double b = a * 1e-20; Float f = 1e30F; f = f * f; printf(\"%g %e %r %R\\n\", b, -b, f, -f);",
         "subn -subn inf -INF\n"},
    });
}

// "%n" stores the number of characters the call has output so far into the Int32 its argument
// points at, for globals, locals, elements and str_printf; an argument that is no writable address,
// or a type (its record), is consumed and the format goes on.
TEST_F(VynConformanceFormatting, PercentNStoresTheCountSoFar)
{
    expect_output({
        {"Int32 n = 7; printf(\"abc%n|\\n\", &n); printf(\"%d\\n\", n);", "abc|\n3\n"},
        {"void g() { Int32 n = 5; printf(\"%s%n|\\n\", \"abcd\", &n); printf(\"%d\\n\", n); } g();", "abcd|\n4\n"},
        {"Int32 a[3]; Int32 n; String s = str_printf(\"xy%nz%n\", &a[1], &n); printf(\"%s %d %d %d\\n\", s, a[0], a[1], n);",
         "xyz 0 2 3\n"},
        {"printf(\"ab%nc|%d\\n\", 5, 9); printf(\"x%n|%d\\n\", 0x200000, 8);", "abc|9\nx|8\n"},
        {"printf(\"x%n|%d\\n\", String, 8); String s = \"a\"; s += \"b\"; printf(\"%s\\n\", s);", "x|8\nab\n"},
        {"Double d = 2; printf(\"x%n|\\n\", typeof d); Double e = d * 2; printf(\"%g\\n\", e);", "x|\n4\n"},
    });
}

// str_printf and String::printf format as printf does: tabs stop at the columns 9, 17, ...
// (a tab or a backslash and t), backslash escapes are read, and every new text starts at column 0.
TEST_F(VynConformanceFormatting, FormattedStringsTakeEscapesAndTabStops)
{
    expect_output({
        {"String s = str_printf(\"a\\tb|%s\\tc\", \"xy\"); printf(\"%s|\\n\", s); printf(\"a\\tb|%s\\tc|\\n\", \"xy\");",
         "a        b|xy    c|\na        b|xy    c|\n"},
        {"String s = str_printf(\"\\tx\\\\ty\\\\nz\\\\q\"); String t = str_printf(\"\\t.\"); printf(\"[%s][%s]\\n\", s, t);",
         "[         x       y\nzq][         .]\n"},
        {"String f = \"%d\\t%d\"; String s = f.printf(1, 22); printf(\"[%s]\\n\", s);", "[1        22]\n"},
    });
}

// A String printed by "%s" takes the blank flag (its blanks trimmed, one blank on each side) and the
// precision as a C string does, wherever the String lies.
TEST_F(VynConformanceFormatting, StringsTakeTheBlankFlagAndPrecision)
{
    std::string trimmed;
    for (int i = 0; i < 12; ++i) trimmed += "[ x" + std::to_string(i) + " ]";
    expect_output({
        {"for (Int i = 0; i < 12; i++) { String s = str_printf(\"  x%d  \", i); printf(\"[% s]\", s); } printf(\"\\n\");",
         trimmed + "\n"},
        {"String s = str_printf(\"  ab  \"); printf(\"[% s|%.3s|% .2s|%- 6s|%.3S]\\n\", s, s, s, s, s);",
         "[ ab |  a| ab | ab    |  A]\n"},
    });
}

}  // namespace
