// The locals at the start of a body through the vyn host: their initial values are read ahead as
// text and compiled from it, so what the source lines hold must come through as written.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynFirstLocals = orvel::test::VynTextRun;

// A directive line inside an initial value ends at its own line end, as it does anywhere else.
TEST_F(VynFirstLocals, DirectiveLinesInsideInitialValuesEndAtTheirLine)
{
    expect_output({
        {"void f() { Int32 k = 2 *\n#if 1\n10\n#endif\n; printf(\"%d\\n\", k); } f();", "20\n"},
        {"void f() { Int32 k = 2 *\n#if 0\n10\n#else\n7\n#endif\n; printf(\"%d\\n\", k); } f();", "14\n"},
        {"void f() { Int32 k = 2 *\n#ifdef VYN\n10\n#endif\n, j = 3; printf(\"%d %d\\n\", k, j); } f();", "20 3\n"},
        {"void f() { Int32 k = 1,\nj = 2 *\n#ifndef VYN\n10\n#elif 1\n4\n#endif\n; printf(\"%d %d\\n\", k, j); } f();", "1 8\n"},
        // Line ends and a line comment inside a value are only separators.
        {"void f() { Int32 k = 2 * // two\n3,\nj = (k +\n1); printf(\"%d %d\\n\", k, j); } f();", "6 7\n"},
    });
    expect_report({{"void f() { Int32 k = 2 *\n#if 1 +\n#endif\n1; }", "illegal operand"}});
}

}  // namespace
