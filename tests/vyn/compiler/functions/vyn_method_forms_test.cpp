// Method headers through the vyn host: the `const` form of a method beside its plain form.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynMethodForms = orvel::test::VynTextRun;

// A const form after the plain form of the same method conflicts without a report: its body is
// read over and the plain body stays. A const method alone, or the plain form after the const
// one, is an ordinary definition.
TEST_F(VynMethodForms, TheConstFormOfAPlainMethodIsReadOver)
{
    expect_output({
        {"class A { int v; int get() { return v; } const int get() { return 9; } }; "
         "A a = new A(); a.v = 3; printf(\"%d\\n\", a.get());",
         "3\n"},
        {"class A { int v; const int get() { return v + 1; } }; A a = new A(); a.v = 3; printf(\"%d\\n\", a.get());", "4\n"},
    });
    expect_report({
        {"class A { int v; const int get() { return v; } int get() { return 9; } };", "method \"Int32 A::get(void)\" already has body"},
    });
}

}  // namespace
