// Appending to a String variable: a literal met again is copied into the buffer in place while it
// has room; everything else (another text, a full buffer, a variable without a String) takes the
// runtime's path. The texts and lengths must be the same whichever path ran.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using StringAppend = orvel::test::VynTextRun;

TEST_F(StringAppend, LiteralsAppendInPlaceAndElsewhere)
{
    std::string ab;
    for (int i = 0; i < 300; ++i) ab += "ab";
    std::string mixed;
    for (int i = 0; i < 40; ++i) mixed += (i % 3 ? "xyz" : "q");
    std::string abc32;
    for (int i = 0; i < 32; ++i) abc32 += "abc";
    const std::string counted = "Int n = 0; for (Int i = 0; i < s.size(); i++) { n += s[i]; } printf(\"%d %d\\n\", s.size(), n);";
    expect_output({
        {"String s; for (Int i = 0; i < 300; i++) { s += \"ab\"; } printf(\"%s\\n\", s); " + counted,
         ab + "\n600 " + std::to_string(300 * ('a' + 'b')) + "\n"},
        {"void f() { String s; for (Int i = 0; i < 300; i++) { s += \"ab\"; } printf(\"%s\\n\", s); } f();", ab + "\n"},
        {"#pragma release(on)\nString s; for (Int i = 0; i < 300; i++) { s += \"ab\"; } printf(\"%d\\n\", s.size());", "600\n"},
        // Two literals and two Strings in turn: the last met changes at every append.
        {"String s; String t; for (Int i = 0; i < 40; i++) { if (i % 3) { s += \"xyz\"; } else { s += \"q\"; } t += \"-\"; }"
         " printf(\"%s %d %s\\n\", s, s.size(), t);",
         mixed + " " + std::to_string(mixed.size()) + " " + std::string(40, '-') + "\n"},
        // A String and itself, a copy that must not change with the original, an empty literal.
        {"String s = \"ab\"; s += s; s += \"\"; String c = s; c += \"!\"; s += \"cd\"; printf(\"%s %s %d\\n\", s, c, s.size());",
         "ababcd abab! 6\n"},
        // A String appended to itself while its buffer grows: the text is read before the buffer moves.
        {"String s = \"abc\"; for (Int i = 0; i < 5; i++) { s += s; } printf(\"%s %d\\n\", s, s.size());",
         abc32 + " 96\n"},
        {"String[Int] t = new String[Int]; for (Int i = 0; i < 50; i++) { t[i % 2] += \"ab\"; } printf(\"%d %d\\n\", t[0].size(), t[1].size());",
         "50 50\n"},
        {"CString z = \"ab\"; for (Int i = 0; i < 3; i++) { z += \"c\"; } printf(\"%s\\n\", z);", "abccc\n"},
    });
}

}  // namespace
