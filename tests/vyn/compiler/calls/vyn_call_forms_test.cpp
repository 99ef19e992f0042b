// Call forms through the vyn host: exec statements whose code leaves values not known when
// compiling, constructors and destructors called by name, dynamic calls that fill defaults, calls
// through function pointers held in fields.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynCallForms = orvel::test::VynTextRun;

constexpr const char* kJob = "int job() { printf(\"job\\n\"); return 5; } ";

std::string with_job(const char* text) { return std::string(kJob) + text; }

// The statement drops whatever the task, the text or the address it ran left: the function's
// return-stack check finds no extra element, the value after it is the function's own.
TEST_F(VynCallForms, ExecStatementsDropWhatTheirCodeLeft)
{
    std::string task_body = with_job("int f() { Task t = new Task(&job); exec t; return 3; } printf(\"%d\\n\", f());");
    std::string text_body = with_job("int f() { exec \"job\"; return 3; } printf(\"%d\\n\", f());");
    std::string address_body = with_job("FncPtr p = &job; int f() { exec p; return 3; } printf(\"%d\\n\", f());");
    std::string top = with_job("Task t = new Task(&job); exec t; int r = 4; printf(\"%d\\n\", r);");
    std::string suspended = "int job(int a) { printf(\"job %d\\n\", a); suspend; return a * 2; } "
                            "int f() { Task t = new Task(&job, 4); exec t; printf(\"mid\\n\"); exec t; return 3; } "
                            "printf(\"%d\\n\", f());";
    expect_output({
        {task_body.c_str(), "job\n3\n"},
        {text_body.c_str(), "job\n3\n"},
        {address_body.c_str(), "job\n3\n"},
        {top.c_str(), "job\n4\n"},
        {suspended.c_str(), "job 4\nmid\n3\n"},
    });
}

// `o.ctor(...)` and `o.dtor()` run the class's own constructor the arguments fit best, or its
// destructor, on the object.
TEST_F(VynCallForms, ConstructorsAndDestructorsCalledByName)
{
    constexpr const char* kP = "class P { int v; ctor(int a) { v = a; printf(\"ctor %d\\n\", a); } "
                               "ctor(double d) { v = 100; printf(\"ctor d\\n\"); } dtor() { printf(\"dtor %d\\n\", v); } }; "
                               "P p = new P(1); ";
    std::string top = std::string(kP) + "p.ctor(7); printf(\"%d\\n\", p.v); p.ctor(2.5); p.dtor();";
    std::string body = std::string(kP) + "void f() { p.ctor(9); p.dtor(); } f();";
    // Constructors and destructors with names of their own are called by those names.
    std::string named = "class Q { int v; ctor make(int a) { v = a; printf(\"make %d\\n\", a); } ctor(double d) { v = 1; } "
                        "dtor drop() { printf(\"drop %d\\n\", v); } }; Q q = new Q(4); q.make(6); q.drop(); q.ctor(2.5); q.dtor();";
    // A destructor called by name leaves the object alive: the global still holds it, and it is
    // destroyed again when the script system shuts down (the last line).
    expect_output({
        {named.c_str(), "make 4\nmake 6\ndrop 6\ndrop 1\ndrop 1\n"},
        {top.c_str(), "ctor 1\nctor 7\n7\nctor d\ndtor 100\ndtor 100\n"},
        {body.c_str(), "ctor 1\nctor 9\ndtor 9\ndtor 9\n"},
    });
    expect_report({
        {"class P { int v; }; P p = new P(); p.ctor(1);", "function \"ctor\" not found or incorrect member name"},
        {"class P { int v; ctor(int a) { v = a; } }; P p = new P(1); p.ctor(1, 2);",
         "incorrect number of arguments in call of function"},
    });
}

// A field, an element, a call's result or a parenthesised value holding a function address,
// followed by '(', calls through it, at top level and in bodies, typed (its arguments checked) or
// not; inside a method the field's name alone serves.
TEST_F(VynCallForms, ValuesHoldingFunctionsAreCalledThroughThem)
{
    const std::string defs = "typedef int fnc Op(int a); int dbl(int a) { return a * 2; } void hello(int k) { printf(\"hello %d\\n\", k); } "
                             "class H { FncPtr on_click; Op op1; int run(int v) { return op1(v) + 100; } } "
                             "H h = new H(); h.on_click = &hello; h.op1 = &dbl; ";
    expect_output({
        {defs + "h.on_click(4); printf(\"%d %d\\n\", h.op1(21), h.run(3));", "hello 4\n42 106\n"},
        {defs + "void t() { h.on_click(5); printf(\"%d\\n\", h.op1(4) + 1); } t();", "hello 5\n9\n"},
        {defs + "FncPtr[] ops = {&dbl}; FncPtr pick() { return &dbl; } FncPtr p = &dbl; "
                "printf(\"%d %d %d\\n\", ops[0](4), pick()(5), (p)(6)); "
                "void t() { printf(\"%d %d\\n\", ops[0](7), pick()(8)); } t();",
         "8 10 12\n14 16\n"},
    });
    expect_report({
        {defs + "h.op1(1, 2);", "incorrect number of arguments in call of function \"Int32 Op(Int32)\": is 2, must be 1"},
    });
}

// A Univ parameter holds one cell: a 64-bit value given to it is refused, where it would shift the
// arguments after it; a container's push_back and a table's add take their element's width.
TEST_F(VynCallForms, SixtyFourBitValuesAreRefusedForUnivParameters)
{
    const std::string f = "void f(Univ u, Int32 k) { printf(\"%d\\n\", k); } ";
    expect_report({
        {f + "f(1.5, 7);", "type of argument 1 in call of function \"void f(Univ, Int32)\": is \"Double\", must be \"Univ\""},
        {f + "Int64 w = 5; void t() { f(w, 8); } t();", "is \"Int64\", must be \"Univ\""},
        {"void w() { } Task t = new Task(1.5);", "is \"Double\", must be \"Univ\""},
    });
    expect_output({
        {f + "f(3, 7); Double[] d = new Double[]; d.push_back(2.5); Int64[Int32] t = new Int64[Int32]; "
             "t.add(3, Int64(5)); printf(\"%g %d\\n\", d[0], Int32(t[3]));",
         "7\n2.5 5\n"},
    });
}

}  // namespace
