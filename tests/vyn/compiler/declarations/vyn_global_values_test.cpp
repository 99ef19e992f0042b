// Globals declared without a value start at zero; names bound to a global share its value.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynGlobalValues = orvel::test::VynTextRun;

TEST_F(VynGlobalValues, NumberGlobalsWithoutAValueStartAtZero)
{
    expect_output({
        {"int y; double d; Int64 q; UInt8 b; Float f; printf(\"%d %g %d %d %g\\n\", y, d, q == 0, b, f);", "0 0 -1 0 0\n"},
        {"int y; y = 4; printf(\"%d\\n\", y);", "4\n"},
        // An extern global that names no existing word gets storage of its own, at zero too.
        {"extern Int32 x; extern Int32 z; extern Double d; extern Int64 q; printf(\"%d %d %g %d\\n\", x, z, d, q == 0); "
         "x = 5; printf(\"%d\\n\", x);",
         "0 0 0 -1\n5\n"},
        // A name bound to a global shares its value, also through a second binding.
        {"glob first : Int32; glob second : Int32 new first; first = 5; printf(\"%d \", second); second = 7; "
         "glob third : Int32 new second; printf(\"%d %d\\n\", first, third);",
         "5 7 7\n"},
    });
}

// A variable named with its class after `var` or `glob` is a static member of the class; a static
// member declared without a value starts at zero, like a global.
TEST_F(VynGlobalValues, ClassQualifiedVariablesAreStaticMembers)
{
    expect_output({
        {"class C { } var C::a:Int32 = 1, b:Int32 = 2; glob C.t:Int32 = 4; printf(\"%d %d %d\\n\", C::a, C::b, C::t);",
         "1 2 4\n"},
        {"class C { static Int32 s; static Double d; } var C::v:Int32; printf(\"%d %g %d\\n\", C::s, C::d, C::v);",
         "0 0 0\n"},
    });
}

// A constant renamed to an existing word holds that word's value, whatever the old word is.
TEST_F(VynGlobalValues, ConstantsBoundToAWordHoldItsValue)
{
    expect_output({
        {"const int c1 = 4; const int c2 new c1; printf(\"%d %d\\n\", c2, c2 + 1);", "4 5\n"},
        {"const Double k = 2.5; const Double k2 new k; void f() { printf(\"%g\\n\", k2); } f();", "2.5\n"},
        {"int v = 6; const int c3 new v; printf(\"%d\\n\", c3);", "6\n"},
        {"const String s = \"ab\"; const String s2 new s; printf(\"%s\\n\", s2);", "ab\n"},
    });
    // A word that is no data word (a forward reference an earlier use made, a method) has no
    // storage to take.
    expect_report({
        {"const int c1 4; const int c2 new c1;", "old name 'c1 of renamed constant \"c2\" not found"},
        {"const Int32 d new ::Table::find;", "of renamed constant \"d\" not found"},
    });
}

}  // namespace
