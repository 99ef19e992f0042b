// Calls of methods through untyped objects (`Univ`, `var`): the method of the object's class is
// chosen when the call runs, by the count and the types of the arguments given, its own defaults
// filled; a derived class's override wins over its base's; no fitting method is reported.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynUntypedCalls = orvel::test::VynTextRun;

// Overloads by count and by type, and a method with a default beside one without parameters;
// through `Univ` at top level and in bodies.
const std::string kOverloads =
    "class A { int f() { return 1; } int f(int x) { return 10 + x; } int f(int x, int y) { return 100 + x + y; } "
    "String g(int x) { return \"int\"; } String g(String s) { return \"text \" + s; } String g(double d) { return \"real\"; } "
    "int h(int x = 5) { return x; } int h() { return -1; } }; ";

TEST_F(VynUntypedCalls, TheMethodFitsTheArgumentsGiven)
{
    expect_output({
        {kOverloads + "Univ o = new A(); printf(\"%d %d %d\\n\", o.f(), o.f(2), o.f(2, 3));", "1 12 105\n"},
        {kOverloads + "void t() { var o = new A(); printf(\"%d %d %d\\n\", o.f(2, 3), o.f(2), o.f()); } t();", "105 12 1\n"},
        {kOverloads + "Univ o = new A(); printf(\"%s, %s, %s\\n\", o.g(1), o.g(\"x\"), o.g(2.5));", "int, text x, real\n"},
        // With no arguments the first method that may take none is called, as in a typed call.
        {kOverloads + "void t() { Univ o = new A(); A a = new A(); printf(\"%d %d %d\\n\", o.h(), a.h(), o.h(7)); } t();",
         "5 5 7\n"},
    });
}

// Each class fills its own defaults, even where classes disagree; a derived class's override is
// chosen over its base's method, and the base's other overloads stay reachable.
TEST_F(VynUntypedCalls, DefaultsAndOverridesAreTheObjectClasses)
{
    const std::string classes =
        "class A { int f(int x = 5) { return x; } int k(int x) { return x + 1; } }; "
        "class B { int f(int x = 7, int y = 1) { return x * 10 + y; } }; "
        "class C : A { int f(int x = 9) { return 2 * x; } }; ";
    expect_output({
        {classes + "Univ a = new A(); Univ b = new B(); printf(\"%d %d %d %d\\n\", a.f(), b.f(), b.f(2), a.f(3));", "5 71 21 3\n"},
        {classes + "void t() { var c = new C(); printf(\"%d %d %d\\n\", c.f(), c.f(4), c.k(4)); } t();", "18 8 5\n"},
        {classes + "void t(Univ o) { printf(\"%d \", o.f()); } t(new A()); t(new B()); t(new C()); printf(\"\\n\");",
         "5 71 18 \n"},
    });
}

// No method of the class takes the arguments given: the run stops with the report.
TEST_F(VynUntypedCalls, NoFittingMethodIsReported)
{
    expect_report({
        {"class A { int f(int x) { return x; } }; Univ o = new A(); printf(\"%d\\n\", o.f());",
         "compatible function \"f\" with 0 parameters not found"},
        {"class A { int f(int x) { return x; } }; void t() { Univ o = new A(); printf(\"%d\\n\", o.f(1, 2)); } t();",
         "compatible function \"f\" with 2 parameters not found"},
    });
}

}  // namespace
