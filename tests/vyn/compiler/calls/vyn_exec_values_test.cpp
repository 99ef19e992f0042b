// `exec` of values that are not code, and the storage words weak, raw and inline (beside strong)
// on the local declarations of function bodies.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynExecValues = orvel::test::VynTextRun;

// A value of unknown kind is run only when it is code: a task, a string or another script object,
// and a number that is no readable address stop with the NULL-pointer error, before the statement
// after them runs.
TEST_F(VynExecValues, ExecOfAValueThatIsNoCodeIsTheNullPointerError)
{
    expect_report({
        {"Int32 f() { return 1; } Univ u = new Task(&f); exec u; printf(\"after\\n\");", "C0069: NULL pointer"},
        {"Int32 f() { return 1; } void g() { Univ u = new Task(&f); exec u; printf(\"after\\n\"); } g();", "C0069: NULL pointer"},
        {"class A { Int32 x; } Univ u = new A; exec u;", "C0069: NULL pointer"},
        {"Univ u = \"abc\"; exec u;", "C0069: NULL pointer"},
        {"CString c = \"abc\"; Univ u = c; exec u;", "C0069: NULL pointer"},
        {"exec 5;", "C0069: NULL pointer"},
        {"Univ n = 123456789; exec n;", "C0069: NULL pointer"},
        {"void g() { Int32 n = 70000000; exec n; } g();", "C0069: NULL pointer"},
    });
    for (const char* text : {"Int32 f() { return 1; } Univ u = new Task(&f); exec u; printf(\"after\\n\");",
                             "Univ u = \"abc\"; exec u; printf(\"after\\n\");"}) {
        Run r = vyn(text);
        EXPECT_EQ(r.out.find("after"), std::string::npos) << text;
    }
}

// Code still runs through exec: a function address held in a Univ, a function named by a String or
// CString, a function name.
TEST_F(VynExecValues, ExecOfCodeStillRuns)
{
    expect_output({
        {"void f() { printf(\"f\\n\"); } Univ u = &f; exec u;", "f\n"},
        {"void f() { printf(\"f\\n\"); } void g() { Univ u = &f; exec u; exec u; } g();", "f\nf\n"},
        {"void f() { printf(\"f\\n\"); } String s = \"f\"; exec s; CString c = \"f\"; exec c;", "f\nf\n"},
        {"void f() { printf(\"f\\n\"); } exec f;", "f\n"},
    });
}

// weak, raw and inline are read on body locals as strong is: at the body's start, in nested blocks,
// after statements, with several declarators and initial values.
TEST_F(VynExecValues, StorageWordsOnBodyLocals)
{
    expect_output({
        {"class A { Int32 x; } void f() { weak A a; printf(\"%d|\", a == NULL); a = new A; a.x = 4; printf(\"%d\\n\", a.x); } f();",
         "-1|4\n"},
        {"class A { Int32 x; } void f() { raw A a = new A, b; a.x = 2; printf(\"%d %d\\n\", a.x, b == NULL); } f();", "2 -1\n"},
        {"class A { Int32 x; } void f() { printf(\"s|\"); { weak A a = new A; a.x = 5; printf(\"%d\\n\", a.x); } } f();", "s|5\n"},
        {"class A { Int32 x; } void f() { Int32 n = 1; printf(\"%d|\", n); strong A s = new A; weak A w = s; s.x = 6; "
         "printf(\"%d\\n\", w.x); } f();",
         "1|6\n"},
        // An inline local is its object, held in its own cells: its fields lie between its
        // neighbours without overwriting them.
        {"class A { Int32 x; Int32 y; Int32 z; } void f() { Int32 p = 1; inline A a; Int32 q = 2; printf(\"%d|\", a == NULL); "
         "a.x = 3; a.z = 9; printf(\"%d %d %d %d\\n\", p, q, a.x, a.z); } f();",
         "0|1 2 3 9\n"},
        // A raw local is what a raw parameter takes; a plain one is not.
        {"void f(raw String s) { printf(\"%s\\n\", s); } void g() { raw String t = \"ab\"; f(t); } g();", "ab\n"},
    });
}

TEST_F(VynExecValues, StorageWordsOnBodyLocalsRefuseWhatTheyRefuseElsewhere)
{
    expect_report({
        {"void f() { weak Int32 a; } f();", "Object of type \"Int32\" can't be 'inline', 'strong', 'weak'"},
        {"void f() { raw Int32 a; } f();", "Object of type \"Int32\" can't be 'inline', 'strong', 'weak'"},
        {"void f() { inline Float a; } f();", "Object of type \"Float\" can't be 'inline', 'strong', 'weak'"},
        {"class A { Int32 x; } void f() { weak strong A a; } f();", "word \"strong\" is used twice or is not compatible"},
        {"void f(raw String s) { } void g() { weak String t = \"ab\"; f(t); } g();", "type of argument 1 in call of function"},
        {"class A { Int32 x; } void f() { inline A a; a = new A; } f();", "assignment to inline variable \"a\""},
    });
}

}  // namespace
