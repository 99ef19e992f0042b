// Loops over collections, for (V in C), in function bodies and at the top level through the vyn
// host: output, reports and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynForIn = orvel::test::VynTextRun;

// V walks the elements in order: undeclared (taking the element type), declared in the head, or an
// existing variable that holds its own value again after the loop.
TEST_F(VynForIn, BodiesWalkTheElements)
{
    expect_output({
        {"Int32[] a = {3, 1, 4}; void f() { for (x in a) { printf(\"%d \", x); } printf(\"\\n\"); } f();", "3 1 4 \n"},
        {"Double[] d = {1.5, 2.25}; void f() { for (Double x in d) { printf(\"%g \", x); } printf(\"\\n\"); } f();",
         "1.5 2.25 \n"},
        {"CString[] s = {\"ab\", \"cd\"}; void f() { for (x in s) { printf(\"%s \", x); } printf(\"\\n\"); } f();", "ab cd \n"},
        {"String[] s = {\"ab\", \"cd\"}; void f() { for (x in s) { printf(\"%s.\", x); } printf(\"\\n\"); } f();", "ab.cd.\n"},
        {"Int32[] e; void f() { for (x in e) { printf(\"%d \", x); } printf(\"end\\n\"); } f();", "end\n"},
        {"void f() { Table t = {1, 10, 2, 20, 3, 30}; Int32 s = 0; for (v in t) { s += v; } printf(\"%d\\n\", s); } f();",
         "60\n"},
        {"Table t = {7, \"seven\"}; void f() { for (v in t) { printf(\"%s\\n\", v); } } f();", "seven\n"},
        {"Int32[] a = {1, 2, 3, 4, 5}; void f() { for (Int32 x in a) { if (x == 2) continue; if (x == 4) break; "
         "printf(\"%d \", x); } printf(\"\\n\"); } f();",
         "1 3 \n"},
        {"Int32[] a = {1, 2}; Int32[] b = {10, 20}; void f() { for (x in a) { for (y in b) { printf(\"%d \", x + y); } } "
         "printf(\"\\n\"); } f();",
         "11 21 12 22 \n"},
        {"Int32[] a = {1, 2, 3}; void f() { Int32 x = 9; for (x in a) { printf(\"%d \", x); } x = 5; printf(\"%d\\n\", x); } f();",
         "1 2 3 5\n"},
        {"Int32[] a = {1, 2}; Int32 g = 7; void f() { for (g in a) { printf(\"%d \", g); } g = 8; printf(\"%d\\n\", g); } f();",
         "1 2 8\n"},
    });
}

// V stands for the element itself: assignments through it change the container.
TEST_F(VynForIn, AssignmentsChangeTheElements)
{
    expect_output({
        {"Int32[] a = {1, 2, 3}; void f() { for (x in a) { x = x * 10; } printf(\"%d %d %d\\n\", a[0], a[1], a[2]); } f();",
         "10 20 30\n"},
        {"Int32[] a = {1, 2, 3}; void f() { for (x in a) { printf(\"%d \", x += 2); } printf(\"%d %d\\n\", a[0], a[2]); } f();",
         "3 4 5 3 5\n"},
        {"Int32[] a = {1, 2}; void f() { for (x in a) { printf(\"%d \", x++); } printf(\"%d %d\\n\", a[0], a[1]); } f();",
         "1 2 2 3\n"},
        {"Double[] d = {1.5, 2}; void f() { for (x in d) { x = x * 2; } printf(\"%g %g\\n\", d[0], d[1]); } f();", "3 4\n"},
        {"Int32[] a = {1, 2}; void f() { for (x in a) { printf(\"%d \", ++x); --x; ++x; } printf(\"%d %d\\n\", a[0], a[1]); } f();",
         "2 3 2 3\n"},
        {"Int32[] a = {1, 2}; for (x in a) { printf(\"%d \", ++x); x += 10; } printf(\"%d %d\\n\", a[0], a[1]);", "2 3 12 13\n"},
    });
}

// The same loops run at the top level, where the body is replayed for each element.
TEST_F(VynForIn, TopLevelLoopsWalkTheElements)
{
    expect_output({
        {"Int32[] a = {3, 1, 4}; for (x in a) { printf(\"%d \", x); } printf(\"\\n\");", "3 1 4 \n"},
        {"Double[] d = {1.5, 2.25}; for (Double x in d) { printf(\"%g \", x); } printf(\"\\n\");", "1.5 2.25 \n"},
        {"CString[] s = {\"ab\", \"cd\"}; for (x in s) { printf(\"%s.\", x); } printf(\"\\n\");", "ab.cd.\n"},
        {"String[] s = {\"ab\", \"cd\"}; for (x in s) { printf(\"%s.\", x); } printf(\"\\n\");", "ab.cd.\n"},
        {"Table t = {1, 10, 2, 20}; Int32 s = 0; for (v in t) { s += v; } printf(\"%d\\n\", s);", "30\n"},
        {"Int32[] e; Int32 k = 0; while (k < 2) { for (x in e) { printf(\"x\"); } k++; } printf(\"%d\\n\", k);", "2\n"},
        {"Int32[] a = {1, 2, 3, 4, 5}; for (x in a) { if (x == 2) continue; if (x == 4) break; printf(\"%d \", x); } "
         "printf(\"\\n\");",
         "1 3 \n"},
        {"Int32[] a = {1, 2}; Int32[] b = {10, 20}; for (x in a) { for (y in b) { printf(\"%d \", x + y); } } "
         "printf(\"\\n\");",
         "11 21 12 22 \n"},
        {"Int32[] a = {1, 2}; if (0) { for (x in a) { printf(\"no\"); } } printf(\"ok\\n\");", "ok\n"},
        {"Int32[] a = {1, 2}; Int32 g = 7; for (g in a) { printf(\"%d \", g); } g = 8; printf(\"%d\\n\", g);", "1 2 8\n"},
        {"Int32[] a = {1, 2}; { Int32 k = 7; for (k in a) { printf(\"%d \", k); } k = 8; printf(\"%d\\n\", k); }",
         "1 2 8\n"},
        {"Int32[] a = {1, 2, 3}; for (x in a) { x = x * 10; } printf(\"%d %d %d\\n\", a[0], a[1], a[2]);", "10 20 30\n"},
        {"for (Int32 i in 1 .. 3) { printf(\"%d\", i); } printf(\"\\n\");", "123\n"},
    });
}

// A value that is no container stops with the misuse report.
TEST_F(VynForIn, NonContainersAreRefused)
{
    for (const char* text : {"Int32 n = 3; for (x in n) { }", "Int32 n = 3; void f() { for (x in n) { } } f();"}) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("incorrect usage"), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
}

// A collection variable holding a value of no collection of its kind (through a Univ) is walked
// as an empty one, in a body and at the top level alike (a list's walk read through the value and
// a table's through its buckets: an access violation in a body, a crash at the top level).
TEST_F(VynForIn, ValuesOfNoCollectionOfTheirKindHaveNoRound)
{
    const char* const cases[][2] = {
        {"Univ u = 5; List c = u;", ""},
        {"Univ u = -1; List c = u;", ""},
        {"Univ u = \"ab\"; List c = u;", ""},
        {"Int32[] a = {7}; Univ u = a; List c = u;", ""},
        {"Univ u = -1; Table c = u;", ""},
        {"Univ u = 0x7ffffff0; Table c = u;", ""},
        {"Int32[] a = {7}; Univ u = a; Table c = u;", ""},
        {"List l = [1, 2]; Univ u = l; List c = u;", "1 2 "},
        {"Table t = {1, 10}; Univ u = t; Table c = u;", "10 "},
        // Packed bits under an array type (bytes were read as elements, up to the bit count).
        {"Bit[10] b; b[3] = 1; b[9] = 1; Univ u = b; Int32[] c = u;", ""},
        {"Bit[] b = {0}; b[3] = 1; b[8000000] = 1; Univ u = b; Int32[] c = u;", ""},
        {"BitSet b = {1, 0, 1}; Univ u = b; Int32[] c = u;", ""},
    };
    for (const auto& c : cases) {
        std::string walk = "for (x in c) { printf(\"%d \", x); } printf(\"ok\\n\");";
        for (const std::string& text : {std::string(c[0]) + " " + walk, std::string(c[0]) + " void f() { " + walk + " } f();"}) {
            Run r = vyn(text);
            EXPECT_EQ(r.out, std::string(c[1]) + "ok\n") << text;
            EXPECT_EQ(r.status, 0) << text;
        }
    }
}

// Packed bits have no element address for V to stand for: a loop over a bit container is
// refused when it is compiled (the walk stepped through bytes and read past the storage), at
// the top level and in a body, whatever its size and its body.
TEST_F(VynForIn, BitContainersAreRefused)
{
    const char* const containers[] = {
        "Bit[1] b; b[0] = 1;",
        "Bit[7] b; b[6] = 1;",
        "Bit[8] b; b[0] = 1; b[7] = 1;",
        "Bit[9] b; b[8] = 1;",
        "Bit[10] b; b[3] = 1; b[9] = 1;",
        "Bit[] b;",
        "Bit[] b = {1};",
        "Bit[] b = {0}; b[8] = 1;",
        "Bit[] b = {0}; b[3] = 1; b[8000000] = 1;",
        "BitSet b;",
        "BitSet b = {1, 0, 1};",
    };
    const char* const loops[] = {
        "for (x in b) { printf(\"[%d]\", x); } printf(\"after\\n\");",
        "for (Int32 x in b) { if (x) continue; printf(\"[%d]\", x); break; } printf(\"after\\n\");",
        "void f() { for (x in b) { printf(\"[%d]\", x); } printf(\"after\\n\"); } f();",
        "void f() { for (Bit x in b) { if (!x) continue; printf(\"[%d]\", x); break; } printf(\"after\\n\"); } f();",
    };
    for (const char* container : containers) {
        for (const char* loop : loops) {
            std::string text = std::string(container) + " " + loop;
            Run r = vyn(text);
            EXPECT_NE(r.out.find("incorrect usage"), std::string::npos) << text << "\n" << r.out;
            EXPECT_EQ(r.out.find('['), std::string::npos) << text << "\n" << r.out;
            EXPECT_EQ(r.out.find("after"), std::string::npos) << text << "\n" << r.out;
            EXPECT_EQ(r.status, 1) << text;
        }
    }
}

}  // namespace
