// Method headers through the vyn host: the `const` form of a method beside its plain form.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynMethodForms = orvel::test::VynTextRun;

// A const form after the plain form of the same method conflicts: its body would be read over,
// so the conflict is reported, also for a declaration outside the class and under can_redef. A
// const method alone, or the plain form after the const one, is an ordinary definition.
TEST_F(VynMethodForms, TheConstFormOfAPlainMethodIsReported)
{
    expect_output({
        {"class A { int v; const int get() { return v + 1; } }; A a = new A(); a.v = 3; printf(\"%d\\n\", a.get());", "4\n"},
    });
    expect_report({
        {"class A { int v; int get() { return v; } const int get() { return 9; } }; printf(\"on\\n\");",
         "method \"Int32 A::get(void)\" is redefined as 'const'"},
        {"class A { int v; int get(); }; const int A::get() { return v; }", "method \"Int32 A::get(void)\" is redefined as 'const'"},
        {"class A { int v; int get() { return v; } };\n#pragma can_redef(1)\nconst int A::get() { return 9; }",
         "method \"Int32 A::get(void)\" is redefined as 'const'"},
        {"class A { int v; const int get() { return v; } int get() { return 9; } };", "method \"Int32 A::get(void)\" already has body"},
    });
}

// A method taking '...' and one of the same fixed parameters are two methods, each with a word of
// its own: a call reaches the one chosen, whichever was defined first.
TEST_F(VynMethodForms, AVariableArgumentMethodKeepsItsOwnBody)
{
    expect_output({
        {"class C { int m(int a) { return 2; } int m(int a, ...) { return 1; } }; C c = new C(); "
         "printf(\"%d %d\\n\", c.m(1), c.m(1, 2));",
         "2 1\n"},
        {"class C { int m(int a, ...) { return 1; } int m(int a) { return 2; } }; C c = new C(); "
         "printf(\"%d\\n\", c.m(1, 2, 3));",
         "1\n"},
        {"class C { void m(String f, ...) { printf(\"v\\n\"); } void m(String f, Rest32 r) { printf(\"r\\n\"); } }; "
         "C c = new C(); c.m(\"x\", 1);",
         "v\n"},
    });
}

// A constant between a method's name and its parameters with the bit 0x1000000 makes it static;
// other constants there change nothing.
TEST_F(VynMethodForms, AConstantBeforeTheParametersMayMakeAMethodStatic)
{
    expect_output({
        {"class C { int fnc s 0x1000000 (int a) { return a * 3; } }; printf(\"%d\\n\", C::s(2));", "6\n"},
        {"class C { int fnc s 16777216 (int a) { return a * 3; } }; printf(\"%d\\n\", C::s(2));", "6\n"},
        {"class C { int k; int fnc m 5 (int a) { return a + k; } }; C c = new C(); c.k = 1; printf(\"%d\\n\", c.m(2));", "3\n"},
        {"int fnc g 0x1000000 (int a) { return a + 1; } printf(\"%d\\n\", g(2));", "3\n"},
    });
}

}  // namespace
