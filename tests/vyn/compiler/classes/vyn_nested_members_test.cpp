// Members of classes nested in classes defined outside them, and type names given as value
// arguments.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynNestedMembers = orvel::test::VynTextRun;

// "Outer::Inner::name" defines a method (with or without parameters, at any depth, called at top
// level and in bodies) or a named constructor of the inner class; `new Outer::Inner(...)` passes
// constructor arguments.
TEST_F(VynNestedMembers, MethodsOfNestedClassesDefineOutsideThem)
{
    expect_output({
        {"class O { class I { Int32 g(); }; }; Int32 O::I::g() { return 5; } O::I i = new O::I(); printf(\"%d\\n\", i.g());", "5\n"},
        {"class O { class I { class J { Int32 h(Int32 a, Int32 b); }; }; }; Int32 O::I::J::h(Int32 a, Int32 b) { return a * 10 + b; } "
         "O::I::J j = new O::I::J(); printf(\"%d\\n\", j.h(3, 4));",
         "34\n"},
        {"class O { class I { Int32 v; void set(Int32 x); }; }; void O::I::set(Int32 x) { v = x; } "
         "void f() { O::I i = new O::I(); i.set(9); printf(\"%d\\n\", i.v); } f();",
         "9\n"},
        {"class O { class I { Int32 v; ctor mk(Int32 x) { v = x; } }; }; O::I a = new O::I(4); printf(\"%d\\n\", a.v);", "4\n"},
        {"class O { class I { class J { Int32 v; ctor mk(Int32 x, Int32 y); }; }; }; "
         "O::I::J::ctor mk(Int32 x, Int32 y) { v = x + y; } void f() { O::I::J a = new O::I::J(4, 5); printf(\"%d %T\\n\", a.v, typeof a); } f();",
         "9 O::I::J\n"},
        {"class O { class I { static Int32 s; }; }; O::I::s = 4; printf(\"%d\\n\", O::I::s);", "4\n"},
    });
}

// A method or named constructor keeps its name to its class: after the class, the name is the
// global function's again, for the statement right after the body too.
TEST_F(VynNestedMembers, MemberNamesLeaveGlobalFunctionsWhole)
{
    expect_output({
        {"void g() { printf(\"g\\n\"); } class J { Int32 v; void g(Int32 x) { } } g();", "g\n"},
        {"class J { Int32 v; ctor printf(Int32 x, Int32 y); } printf(\"hi\\n\");", "hi\n"},
        {"class O { class I { class J { Int32 v; ctor printf(Int32 x, Int32 y); }; }; }; printf(\"hi\\n\");", "hi\n"},
        {"void mk() { printf(\"global\\n\"); } class J { Int32 v; ctor mk(Int32 x) { v = x; } }; "
         "J j = new J(3); void f() { mk(); } f(); printf(\"%d\\n\", j.v);",
         "global\n3\n"},
    });
}

// A type named alone as an argument of '...' or of a Type parameter is its type record; template
// arguments still take the name.
TEST_F(VynNestedMembers, TypeNamesAsArgumentsAreTypeValues)
{
    expect_output({
        {"class B {}; printf(\"%T\\n\", B);", "B\n"},
        {"class O { class I {}; }; printf(\"%T %T %T\\n\", O, O::I, Int32);", "O O::I Int32\n"},
        {"class B {}; void f() { printf(\"%T|%d\\n\", B, 7); } f();", "B|7\n"},
        {"class B {}; void g(Type t, Int32 n) { printf(\"%T %d\\n\", t, n); } g(B, 2);", "B 2\n"},
        {"class B {}; String s = str_printf(\"<%T>\", B); printf(\"%s\\n\", s);", "<B>\n"},
    });
}

}  // namespace
