// Variables that hold an object from their declaration on: LogVar globals and locals, and globals
// of the `virtual` storage form.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynObjectVariables = orvel::test::VynTextRun;

TEST_F(VynObjectVariables, DeclarationGivesAnObject)
{
    struct Case {
        const char* text;
        const char* out;   // the whole of standard output
    };
    expect_output({
        {"LogVar v; Univ u = v; printf(\"%d\\n\", u != 0);", "-1\n"},
        {"LogVar a, b; Univ x = a, y = b; printf(\"%d %d\\n\", x != 0, x != y);", "-1 -1\n"},
        {"{ LogVar k; Univ u = k; printf(\"%d\\n\", u != 0); }", "-1\n"},
        {"Int32 fnc f() { LogVar l; Univ u = l; return u != 0; } printf(\"%d\\n\", f());", "-1\n"},
        {"virtual Int32 w; printf(\"%d\\n\", w); w = 7; printf(\"%d\\n\", w);", "0\n7\n"},
        // An initial value is stored through the pointer the variable holds.
        {"virtual Int32 w = 5; printf(\"%d\\n\", w); virtual Double d = 2.5; printf(\"%g\\n\", d);", "5\n2.5\n"},
    });
}

}  // namespace
