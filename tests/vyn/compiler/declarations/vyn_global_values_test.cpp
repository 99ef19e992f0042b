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
        // A name bound to a global shares its value, also through a second binding.
        {"glob first : Int32; glob second : Int32 new first; first = 5; printf(\"%d \", second); second = 7; "
         "glob third : Int32 new second; printf(\"%d %d\\n\", first, third);",
         "5 7 7\n"},
    });
}

}  // namespace
