// Methods called through a Univ value through the vyn host: the method of the object's class
// runs, and the call leaves one value whatever the method returns, so the data stack stays
// balanced in statements and in expressions.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynUnivMethodCalls = orvel::test::VynTextRun;

const std::string kClasses = "class A { Int32 n; void speak() { printf(\"A speaks\\n\"); } Int32 twice(Int32 k) { return 2 * k; }"
                             " Int64 wide() { return 5; } } class B : A { void speak() { printf(\"B speaks\\n\"); } } ";

TEST_F(VynUnivMethodCalls, TheCallLeavesOneValue)
{
    expect_output({
        {kClasses + "A a = new A; Univ u = a; u.speak(); printf(\"done\\n\");", "A speaks\ndone\n"},
        {kClasses + "void f() { A a = new A; Univ u = a; u.speak(); u.speak(); printf(\"done\\n\"); } f();",
         "A speaks\nA speaks\ndone\n"},
        {kClasses + "void f() { Univ u = new B; u.speak(); Int32 k = u.twice(21); printf(\"%d\\n\", k); } f();",
         "B speaks\n42\n"},
        {kClasses + "Int32 f(Univ u) { u.speak(); return u.twice(4) + 1; } printf(\"%d\\n\", f(new A));", "A speaks\n9\n"},
        {kClasses + "void f() { Univ u = new A; Int32 w = u.wide(); printf(\"%d\\n\", w); } f();", "5\n"},
    });
}

}  // namespace
