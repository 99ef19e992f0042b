// A class template's instance as a base through the vyn host: the instance is made first, then
// the derived class takes its fields and methods.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTemplateBases = orvel::test::VynTextRun;

const std::string kPair = "template <A, B> class Pair { A first; B second; B get() { return second; } }; ";

TEST_F(VynTemplateBases, AnInstanceServesAsBase)
{
    expect_output({
        {kPair + "class X : Pair<Int32, Double> { Int32 z; }; X x = new X; x.first = 3; x.second = 2.5; x.z = 4;"
                 " printf(\"%d %g %d %g\\n\", x.first, x.second, x.z, x.get());",
         "3 2.5 4 2.5\n"},
        // The instance the base made is the one the name gives later, and a second base.
        {kPair + "class Y : Pair<Int32, Int32> { }; Pair<Int32, Int32> p = new Y; p.first = 7; printf(\"%d\\n\", p.first);",
         "7\n"},
        // A class derived from the derived one reaches the instance's members too.
        {kPair + "class X : Pair<Int32, Int32> { Int32 t; }; class Z : X { }; Z z = new Z; z.t = 1; z.second = 2;"
                 " printf(\"%d %d\\n\", z.t, z.get());",
         "1 2\n"},
    });
    expect_report({
        {kPair + "class W : Pair<Int32> { };", "incorrect number of template arguments, is 1, must be 2"},
    });
}

}  // namespace
