// Conformance of scripts run through the vyn host, declarations second group: class-qualified
// calls written as statements, functions of a namespace beside a global of the same name, private
// methods, names declared twice.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceDeclarations2 = orvel::test::VynTextRun;

// A class name, '::' and one of its functions followed by '(' is a call, at top level as in a
// body; with a '{' after the parameters it stays the definition of the declared method.
TEST_F(VynConformanceDeclarations2, ClassQualifiedCallsAreStatements)
{
    expect_output({
        {"class A { static void s() { printf(\"s\\n\"); } }; A::s(); printf(\"after\\n\");", "s\nafter\n"},
        {"class A { static void s(Int32 x) { printf(\"s%d\\n\", x); } }; A::s((4)); void f() { A::s(5); } f();", "s4\ns5\n"},
        {"class A { static Int32 v(Int32 x) { return x + 1; } }; A::v(1); printf(\"%d\\n\", A::v(4));", "5\n"},
        {"class A { Int32 v; void s(); }; A::s() { printf(\"def %d\\n\", v); } A a = new A(); a.v = 2; a.s();", "def 2\n"},
    });
}

// A function of a namespace and a global of the same name declared before it keep apart: the
// global's name outside the namespace is the global, N::x and calls inside N are the function.
TEST_F(VynConformanceDeclarations2, NamespaceFunctionsBesideGlobalsOfTheirName)
{
    expect_output({
        {"Int32 x = 3; namespace N { void x() { printf(\"N::x\\n\"); } void g() { x(); } } "
         "N::x(); printf(\"%d\\n\", x); N::g(); x = 5; void f() { N::x(); printf(\"%d\\n\", x); } f();",
         "N::x\n3\nN::x\nN::x\n5\n"},
        {"Int32 x = 3; namespace N { Int32 x(); } Int32 N::x() { return 9; } printf(\"%d %d\\n\", x, N::x());", "3 9\n"},
        {"Int32 h = 1; namespace N { void h(Int32 a) { printf(\"h%d\\n\", a); } void h(String s) { printf(\"hs%s\\n\", s); } } "
         "N::h(1); N::h(\"x\"); printf(\"%d\\n\", h);",
         "h1\nhsx\n1\n"},
    });
}

// A private method is found from the methods of its own class (and outside every class), not from
// the methods of another class.
TEST_F(VynConformanceDeclarations2, PrivateMethodsAreRefusedToOtherClasses)
{
    const char* const cls = "class A { Int32 k; private void p() { printf(\"p\\n\"); } void q() { p(); this.p(); } "
                            "private static void s() { printf(\"s\\n\"); } }; ";
    expect_output({
        {std::string(cls) + "A a = new A(); a.q(); a.p(); A::s();", "p\np\np\ns\n"},
    });
    expect_report({
        {std::string(cls) + "class B { void q(A a) { a.p(); } };", "member \"p\" not found in class \"A\""},
        {std::string(cls) + "class B { void q() { A::s(); } };", "member \"s\" not found in class \"A\""},
    });
}

// A member of an enumeration may not take the name of a global or constant of its namespace, nor a
// field the name of another member of its class body; other namespaces, classes and bases keep
// their own.
TEST_F(VynConformanceDeclarations2, NamesDeclaredTwiceAreReported)
{
    expect_report({
        {"Int32 A; enum E { A, B };", "redefinition of identifier \"A\""},
        {"const Int32 K = 1; enum E { J, K };", "redefinition of identifier \"K\""},
        {"class C { Int32 a; Int32 a; };", "redefinition of identifier \"a\" in class \"C\""},
        {"class C { Int32 a, b, a; };", "redefinition of identifier \"a\" in class \"C\""},
        {"class C { static Int32 a; private Float a; };", "redefinition of identifier \"a\" in class \"C\""},
    });
    expect_output({
        {"Int32 A = 7; namespace N { enum E { A, B }; } printf(\"%d %d\\n\", A, N::B);", "7 1\n"},
        {"class B { Int32 a; }; class C : B { Int32 a; }; class D { Int32 a; }; C c = new C(); c.a = 3; printf(\"%d\\n\", c.a);", "3\n"},
    });
}

}  // namespace
