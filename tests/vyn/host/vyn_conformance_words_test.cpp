// Library words checked from the outside: the random generator's sequence after a seed, region
// overlap with and without a result rectangle, the buffered console's cells without a terminal,
// the word comparison operators on aggregates and the str module's words.
#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace orvel::test {
namespace {

class VynConformanceWords : public VynTextRun {};

// rand_init(1) gives s1 = 65536, s2 = 1; the first steps are fixed by the generator's constants.
TEST_F(VynConformanceWords, RandomWordsFollowTheirSeed)
{
    expect_output({
        {"rand_init(1); printf(\"%u\\n\", rand()); printf(\"%u\\n\", rand()); printf(\"%u\\n\", rand());",
         "949747714\n1342606024\n2127885693\n"},
        {"rand_init(0); printf(\"%u\\n\", randn(10));", "8\n"},
    });
}

// Every script name of the three constant words pushes its value, in either case, as a value and
// in a body; "on" is 1, not the -1 of a comparison.
TEST_F(VynConformanceWords, ConstantNamesPushTheirValues)
{
    const char* names = "printf(\"%d %d %d %d %d %d %d %d %d\\n\", true, TRUE, on, ON, off, OFF, false, FALSE, NULL);";
    expect_output({
        {names, "-1 -1 1 1 0 0 0 0 0\n"},
        {std::string("void f() { ") + names + " } f();", "-1 -1 1 1 0 0 0 0 0\n"},
        {"int a = ON; int b = OFF; printf(\"%d %d %d\\n\", a, b, (1 == 1) == ON);", "1 0 0\n"},
    });
}

// super is declared: the first base of an object's class or of a class, the default type without one.
TEST_F(VynConformanceWords, SuperGivesTheFirstBase)
{
    const char* classes = "class A { Int32 x; } class B : A { Int32 y; } class C : B { } B b = new B();";
    expect_output({
        {std::string(classes) + "printf(\"%T\\n\", super(b));", "A\n"},
        {std::string(classes) + "Type t = typeof b; printf(\"%T %T\\n\", super(t), super(super(new C())));", "A A\n"},
        {std::string(classes) + "void f(B o) { Type t = super(o); printf(\"%T\\n\", t); } f(b);", "A\n"},
    });
}

// A failed overlap keeps the x and width already written into the result.
TEST_F(VynConformanceWords, RegionsOverlapIntoTheirResult)
{
    const char* regions = "class R { Int32 x; Int32 y; Int32 w; Int32 h; };"
                          "R a = new R(); a.w = 10; a.h = 10; R b = new R(); b.x = 5; b.y = 6; b.w = 10; b.h = 10;"
                          "R c = new R(); c.x = 20; c.y = 20; c.w = 5; c.h = 5; R d = new R(); d.x = 5; d.y = 30;"
                          "d.w = 10; d.h = 10; R r = new R(); r.x = 100; r.y = 100;";
    expect_output({
        {std::string(regions) + "printf(\"%d %d\\n\", reg_in_reg(a, b), reg_in_reg(a, c));", "-1 0\n"},
        {std::string(regions) + "Int32 f = reg_overlap(r, a, b); printf(\"%d %d %d %d %d\\n\", f, r.x, r.y, r.w, r.h);",
         "-1 5 6 5 4\n"},
        {std::string(regions) + "Int32 f = reg_overlap(r, a, d); printf(\"%d %d %d %d %d\\n\", f, r.x, r.y, r.w, r.h);",
         "0 5 100 5 0\n"},
    });
}

// Buffered writes clamp their position and keep the current attribute unless given one.
TEST_F(VynConformanceWords, BufferedConsoleCellsKeepTheirAttributes)
{
    expect_output({
        {"using console; printf(\"%d %d %d %d %d %d\\n\", BLACK, BLUE, RED, GRAY, DKGRAY, BRIGHT);", "0 1 4 7 8 8\n"},
        {"using console; buf_set_attr(0x17); buf_put(0, 0, \"hi\"); printf(\"%d %d %d\\n\", buf_attr(0, 0), buf_attr(1, 0),"
         "buf_attr()); buf_put(0, 0, (Char)65, (Byte)0x2F); printf(\"%d\\n\", buf_attr(0, 0));"
         "buf_put(-5, -5, (Char)66, (Byte)0x1E); printf(\"%d %d\\n\", buf_attr(0, 0), buf_attr());",
         "23 23 23\n47\n30 23\n"},
    });
}

// Direct console words without a terminal: the cursor is clipped to the 80 x 50 screen, writes
// move it, a temporary attribute leaves the console's own, and a size of 0 takes the largest.
TEST_F(VynConformanceWords, DirectConsoleWordsMoveTheCursor)
{
    expect_output({
        {"using console; goto_xy(500, 500); printf(\"%d %d\\n\", x(), y());"
         "goto_xy(0, 0); put(65); put(\"bc\"); printf(\"%d %d\\n\", x(), y());"
         "put(10); printf(\"%d %d\\n\", x(), y());",
         "79 49\n3 0\n0 1\n"},
        {"using console; set_attr(7); put(10, 5, \"xyz\", (Byte)0x1F); printf(\"%d %d %d\\n\", x(), y(), attr());"
         "set_attr(0x1E); clr(); printf(\"%d %d %d\\n\", x(), y(), attr());",
         "13 5 7\n0 0 30\n"},
        {"using console; set_lx(40); set_ly(20); printf(\"%d %d\\n\", width(), height());"
         "set_lx(0); set_ly(1000); printf(\"%d %d\\n\", width(), height());",
         "40 20\n80 50\n"},
    });
}

// The word operators compare aggregate values; '==' on arrays stays an identity test.
TEST_F(VynConformanceWords, WordComparisonsCompareAggregateValues)
{
    expect_output({
        {"Int32[3] a = {1,2,3}; Int32[3] b = {1,2,3}; Int32[3] c = {1,2,4};"
         "printf(\"%d %d %d %d %d %d %d\\n\", a eq b, a eq c, a ne c, a lt c, c gt a, a le b, a == b);",
         "-1 0 -1 -1 -1 -1 0\n"},
        {"Int32[] a = {1,2}; Int32[] b = {1,2,3}; printf(\"%d %d %d\\n\", a eq b, a lt b, b ge a);", "0 -1 -1\n"},
        {"String s = NULL; printf(\"%d %d %d\\n\", s eq \"\", s lt \"a\", \"b\" gt s);", "-1 -1 -1\n"},
        // A small number is no text: the empty string is not equal to it.
        {"CString e = \"\"; Univ u = 7; printf(\"%d %d\\n\", e eq u, e ne u);", "0 -1\n"},
    });
}

TEST_F(VynConformanceWords, StrModuleWordsAfterUsing)
{
    expect_output({
        {"using str; String s = \"MiXeD 123\"; printf(\"%s|%s|%s\\n\", to_low(s), to_up(s), str::to_up(s));",
         "mixed 123|MIXED 123|MIXED 123\n"},
        // Cyrillic letters change case by code page 866; the other bytes above 127 stay.
        {"using str; String s = \"\xA0\xE0\xF1\xC0\"; printf(\"%s|%s\\n\", to_up(s), str_to_low(\"\x80\x9F\xC0\xDF\"));",
         "\x80\x90\xF1\xC0|\xA0\xEF\xC0\xDF\n"},
        {"using str; String t = from_c(\"abc\"); CString c = to_c(t); printf(\"%s %d %s\\n\", t, t.size(), c);", "abc 3 abc\n"},
        {"using str; String p = str::printf(\"%d|%s\", 5, \"ab\"); printf(\"%s %d\\n\", p, p.size());", "5|ab 4\n"},
        {"using str; String s = \"Hello\"; String e = \"\"; printf(\"%d %u %d\\n\", hash(s, 100) < 16, hash(e, 100),"
         "hash(s, 100) == s.hash(100));",
         "-1 0 -1\n"},
    });
}

}  // namespace
}  // namespace orvel::test
