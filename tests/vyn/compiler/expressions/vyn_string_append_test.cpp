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

// A value that is no text (an array, an instance) gives no characters to a String: appended, joined
// or case-copied it is the empty text, and a String variable holding one becomes a String of its
// own while the object lives on (it was never the variable's). A String variable holding a small
// number is the NULL pointer error.
TEST_F(StringAppend, ValuesThatAreNoTextGiveNoCharacters)
{
    expect_output({
        {"void f() { Int32[] a = {0x41424344, 0x45}; Univ u = a; String s = \"p\"; s += u; String t = s + u; String v = u + s;"
         " printf(\"[%s][%s][%s] %d\\n\", s, t, v, s.size()); } f();",
         "[p][p][p] 1\n"},
        {"class P { Int32 x; } void f() { P p = new P; p.x = 0x414243; Univ u = p; String s = u; s += \"x\"; CString z = \"q\"; z += u;"
         " printf(\"[%s][%s][%s] %x\\n\", s, z, str_to_up(u), p.x); } f();",
         "[x][q][] 414243\n"},
        {"void f() { Univ u = 5; String s = u; try { s += \"x\"; printf(\"no\\n\"); } catch (int e) { printf(\"c %d\\n\", e); } } f();",
         "c -69\n"},
    });
}

}  // namespace
