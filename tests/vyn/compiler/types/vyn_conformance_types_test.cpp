// Conformance of scripts run through the vyn host: type declarations. Counts and enumeration
// values as constant expressions, and locals of forward classes.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceTypes = orvel::test::VynTextRun;

// A count in brackets and an enumeration value after '=' are constant expressions: a literal
// followed by an operator is not the whole value. A literal alone still ends at ']', ',', '}'
// or the next member's name.
TEST_F(VynConformanceTypes, CountsAndEnumerationValuesAreConstantExpressions)
{
    expect_output({
        {"enum E { a = 2 + 3, b } printf(\"%d %d\\n\", a, b);", "5 6\n"},
        {"enum E { a = 1 << 3, b = a * 2 - 1, c, d = 7 & 3 } printf(\"%d %d %d %d\\n\", a, b, c, d);", "8 15 16 3\n"},
        {"enum E { a = 4 b c = 10 d } printf(\"%d %d %d %d\\n\", a, b, c, d);", "4 5 10 11\n"},
        {"enum { x = 2 - 3, y } printf(\"%d %d\\n\", x, y);", "-1 0\n"},
        {"array A[2 + 3] of Int32; printf(\"%d\\n\", sizeof A);", "20\n"},
        {"array B[3 * 3] of Bit; printf(\"%d\\n\", sizeof B);", "2\n"},
        {"typedef Int32[2 * 3] Six; printf(\"%d\\n\", sizeof Six);", "24\n"},
        {"void f() { Int32 a[2 + 3]; Int32[1 << 2] b; printf(\"%d %d \", a.size(), b.size()); } f(); Int32 g[7 - 4]; "
         "printf(\"%d\\n\", g.size());",
         "5 4 3\n"},
        {"typedef Double[2 * 2][1 + 1] M; printf(\"%d\\n\", sizeof M);", "16\n"},
    });
    expect_report({
        {"array A[3 of Int32;", "expected ']'"},
        {"enum E { a = 1 + , b }", "illegal operand"},
    });
}

// A type named after ':' before its class is declared is a forward class: locals of it are
// accepted, before the name or after ':', and the class declared later is their type.
TEST_F(VynConformanceTypes, LocalsOfForwardClassesAreAccepted)
{
    expect_output({
        {"void f() { var x : Foo; printf(\"f\\n\"); } f();", "f\n"},
        {"glob g : Foo; void f() { Foo y; printf(\"%d\\n\", sizeof(y)); } class Foo { Int32 a; } f();", "4\n"},
        {"void f() { var x : Int32; x = 3; Int32 y = x + 1; printf(\"%d %d\\n\", x, y); } f();", "3 4\n"},
    });
}

// A text names a type as a dictionary word: "const " before it is skipped, each '*' or '&' after
// it takes the pointer type, "void" is Void; a namespace path is no part of a word.
TEST_F(VynConformanceTypes, TextsNameTypesAsWords)
{
    const std::string show = "Type t = Type(s); printf(\"%T\\n\", t);";
    expect_output({
        {"String s = \"const Int32\"; " + show, "Int32\n"},
        {"String s = \"Int32*\"; " + show, "Int32Ptr\n"},
        {"String s = \"Double&\"; " + show, "DoublePtr\n"},
        {"String s = \"void\"; " + show, "Void\n"},
        {"String s = \"Int32*\"; Type t = Type(s); printf(\"%d\\n\", t == Int32Ptr);", "-1\n"},
    });
    expect_report({
        {"namespace N { class C { Int32 a; }; } String s = \"N::C\"; " + show, "incorrect type name \"N::C\""},
        {"String s = \"Foo*\"; " + show, "incorrect type name \"Foo*\""},
        {"String s = \"const \"; " + show, "incorrect type name \"const \""},
    });
}

}  // namespace
