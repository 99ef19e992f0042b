// Type and global declarations through the vyn host: the reports, results and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTypeChecks = orvel::test::VynTextRun;

TEST_F(VynTypeChecks, DeclarationsReportTheirFaults)
{
    struct Case {
        const char* text;
        const char* out;   // part of standard output
        const char* err;   // the whole of standard error
        int         status;
    };
    const Case cases[] = {
        {"Int32 g; Float g;", "redefinition of global variable 'Int32 g' with different type 'Float'", "result -101\n", 1},
        {"#pragma can_redef(2)\nInt32 g; Float g;", "", "", 0},
        {"Int32 g; Int32[] g;", "redefinition of global variable 'Int32 g' with different type 'Int32[]'", "result -101\n", 1},
        {"Int32 h; Int32[String] h;", "redefinition of global variable 'Int32 h' with different type 'Int32[String]'",
         "result -101\n", 1},
        {"extern Int32 e = 1;", "external variable \"e\" cannot have initial value", "result -101\n", 1},
        {"const Int32 K;", "expected '='", "result -113\n", 1},
        {"inline Int32 x;", "Object of type \"Int32\" can't be 'inline', 'strong', 'weak'", "result -101\n", 1},
        {"typedef Foo Bar;", "undefined type definition in 'typedef'", "result -101\n", 1},
        {"array A[] of Foo;", "expected name of type, found 'Foo'", "result -131\n", 1},
        {"enum E { a, b ;", "expected '}'", "result -115\n", 1},
        {"array D[] of Int32; pointer P of Double; enum E { a, b, c } D d; Int32[4] four;", "", "", 0},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        if (*c.out) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        } else {
            EXPECT_EQ(r.out, "") << c.text;
        }
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

// A missing type name names the word found in its place; a token without text adds nothing.
TEST_F(VynTypeChecks, MissingTypeNameShowsTheWordFound)
{
    struct Case {
        const char* text;
        const char* out;   // the whole of standard output
    } cases[] = {
        {"array A[2] of while;", "error C0131: expected name of type, found 'while'\n"},
        {"array A[2] of 5;", "error C0131: expected name of type\n"},
        {"pointer P of 5;", "error C0131: expected name of type\n"},
        {"array 5;", "error C0131: expected name of type\n"},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "result -131\n") << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

// A cast is an explicit conversion: it converts as its type says and never warns, while the same
// conversion made implicitly warns under the default warn pragma.
TEST_F(VynTypeChecks, CastsConvertExplicitly)
{
    struct Case {
        const char* text;
        const char* out;   // the whole of standard output
    };
    const Case cases[] = {
        {"cout << Int32(\"12ab\") << \" \" << Int32(\"42\") << endl;", "12 42\n"},
        {"Int32 x = 300; printf(\"%d %d\\n\", Int8(x), UInt8(x));", "44 44\n"},
        {"Int32 x = 70000; printf(\"%d\\n\", Int16(x));", "4464\n"},
        {"Int32 k = \"7\"; printf(\"%d\\n\", k);", "warning W0001: implicit type convertion from 'CString' to 'Int32'\n7\n"},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// Type(value) takes a type name or a one-cell value as it is, untyped: no conversion to refuse.
TEST_F(VynTypeChecks, CastsToTypeTakeTheValueAsItIs)
{
    expect_output({
        {"Type t = Type(Int32); printf(\"%d\\n\", t == Int32);", "-1\n"},
        {"void f() { Type t = Type(Double); Double v = 0; printf(\"%d %d\\n\", t == Int32, t == typeof v); } f();", "0 -1\n"},
        {"class A { Int32 z = 4; } Univ p = new A; A q = Type(p); printf(\"%d\\n\", q.z);", "4\n"},
        {"Int32 x = 9; Univ u = Type(x); printf(\"%d\\n\", u);", "9\n"},
    });
    expect_report({{"Double d = 1; Type t = Type(d);", "cannot convert type from 'Double' to 'Type'"}});
}

// A cast of a 64-bit or real value to an 8- or 16-bit kind holds what the same cast of a literal
// holds: the value cut to the kind's width, however it is used next.
TEST_F(VynTypeChecks, CastsOfWideAndRealValuesToNarrowKindsCutThem)
{
    expect_output({
        {"Int64 l = 300; UInt64 m = 70000; Float f = 300.7; Double d = 70000.2;"
         " printf(\"%d %d %d %d|%d %d %d %d\\n\", UInt8(l), UInt16(m), UInt8(f), UInt16(d), UInt8(300L), UInt16(70000L), UInt8(300.7F), UInt16(70000.2));",
         "44 4464 44 4464|44 4464 44 4464\n"},
        {"Double d = 300.5; Int64 l = 70000; cout << UInt8(d) << \" \" << UChar(d) << \" \" << Int8(d) << \" \" << UInt16(l) << \" \" << Int16(l) << endl;",
         "44 44 44 4464 4464\n"},
        {"void f() { Double d = -2.9; Int64 l = -1; Float g = 65537.5; printf(\"%d %d %d %d\\n\", UChar(d), (UInt8)d, UInt16(l), UInt16(g)); } f();",
         "254 254 65535 1\n"},
    });
}

// A literal converted to Bool8 is cut to its signed byte, as a run-time value is.
TEST_F(VynTypeChecks, LiteralsCastToBool8AreSignedBytes)
{
    expect_output({
        {"Int32 i = 255; Int32 j = 256; printf(\"%d %d|%d %d\\n\", Bool8(i), Bool8(j), Bool8(255), Bool8(256));", "-1 0|-1 0\n"},
        {"Int32 i = 383; Int32 x = Bool8(i); Int32 y = Bool8(383); printf(\"%d %d\\n\", x, y);", "127 127\n"},
    });
}

// A Univ value is one cell: where a Double, Int64 or Univ64 takes it (a cast, a store, the common
// kind of an operation) it widens as an Int32, and the stack keeps its balance.
TEST_F(VynTypeChecks, UnivWidensToTwoWordKinds)
{
    expect_output({
        {"Univ u; u = 2.5; printf(\"%f\\n\", Double(u));", "2.000000\n"},
        {"Univ u = -7; Double d = u; Int64 l = u; Univ64 w = u; Univ64 w2 = l;"
         " printf(\"%g %d %d %d\\n\", d, l == -7L, Int32(Int64(u)), w == w2);",
         "-7 -1 -7 -1\n"},
        {"Univ u = 3; printf(\"%g\\n\", u + 1.5);", "4.5\n"},
        {"void f() { Univ u = 5; Double d = u; printf(\"%g %g\\n\", d, Double(u) / 2); } f();", "5 2.5\n"},
        {"Double half(Double x) { return x / 2; } Univ u = 9; printf(\"%g\\n\", half(u));", "4.5\n"},
    });
}

}  // namespace
