// `new` run through the vyn host: the owner its word text gives the object (a glob, task or fnc
// prefix before the allocation mode) and its report of a missing type; `typeof` of each kind of
// value; `delete` of an element.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynNewExpressions = orvel::test::VynTextRun;

// The creation line under pr_pcode ends with the type, the owner and the coded creation word (byte
// 1, then "%") before the store into the variable: glob makes a global object, task a task's, fnc
// a function's; without a prefix the allocation mode decides (fnc by default: the function's
// inside a body, global outside).
TEST_F(VynNewExpressions, APrefixChoosesTheOwnerOfTheNewObject)
{
    const struct {
        const char* statement;
        const char* owner;
    } cases[] = {
        {"C c = new C();", " 1 \x01% &L c"},
        {"C c = glob new C();", " 0 \x01% &L c"},
        {"C c = task new C();", " 2 \x01% &L c"},
        {"C c = fnc new C();", " 1 \x01% &L c"},
        {"C c; c = glob new C();", " 0 \x01% &L c"},
        {"#pragma mem_area(glob)\nC c = new C();", " 0 \x01% &L c"},
    };
    for (const auto& c : cases) {
        Run r = vyn(std::string("class C { Int32 k; };\n#pragma pr_pcode(on)\nvoid f() {\n") + c.statement + "\n}\n");
        EXPECT_NE(r.out.find(c.owner), std::string::npos) << c.statement << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.statement;
    }
    // Outside a body the default is global; the prefix still decides.
    Run r = vyn("class C { Int32 k; };\n#pragma pr_pcode(on)\nC a = new C(); C b = task new C();\n");
    EXPECT_NE(r.out.find(" 0 \x01%\na"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 2 \x01%\nb"), std::string::npos) << r.out;
    // The objects work whoever owns them.
    expect_output({
        {"class C { Int32 k; }; C keep; void f() { keep = glob new C(); keep.k = 5; C t = task new C(); t.k = 6; "
         "printf(\"%d \", t.k); } f(); printf(\"%d\\n\", keep.k);",
         "6 5\n"},
    });
}

// `new` without a type names the function it stands in.
TEST_F(VynNewExpressions, AMissingTypeIsReportedWithItsFunction)
{
    expect_report({
        {"Univ x = new;", "error C0101: undefined type in 'new'\n"},
        {"void f() { Univ x = new; } f();", "undefined type in 'new', called from \"void f(void)\""},
        {"Int32 g(Int32 a) { Univ x = new; return a; }", "undefined type in 'new', called from \"Int32 g(Int32)\""},
        {"new Foo(1);", "undefined type \"Foo\" in operator 'new'"},
    });
}

// typeof gives the run-time type of a value: its class for an object, the number's own type for
// the two-cell numbers; of a type named alone, that type.
TEST_F(VynNewExpressions, TypeofOfEachKindOfValue)
{
    const std::string decls = "class A { Int32 x; }; class B : A {}; ";
    expect_output({
        {decls + "B b = new B(); A ab = b; Univ u = b; Double d = 1.5; Int64 l = 5; String s = \"s\";"
                 " printf(\"%T %T %T %T %T %T\\n\", typeof b, typeof ab, typeof u, typeof d, typeof l, typeof s);",
         "B B B Double Int64 String\n"},
        {decls + "B b = new B(); printf(\"%T %T %T|%d %d %d\\n\", typeof Int32, typeof A, typeof String, typeof A == A,"
                 " typeof B == A, typeof B == typeof b);",
         "Int32 A String|-1 0 -1\n"},
        {decls + "void f() { B b = new B(); printf(\"%T %T %d\\n\", typeof Double, typeof B, typeof B == typeof b); } f();",
         "Double B -1\n"},
    });
}

// Inside a body the count of new Type[n] is any expression, taken when the statement runs: each
// array gets its own count (one made later leaves an earlier one as it was) with zeroed elements;
// a literal count and a count outside a body stay constants, a constant expression included. A
// count whose bytes do not fit is refused.
TEST_F(VynNewExpressions, ABodysArrayCountIsTakenWhenItRuns)
{
    expect_output({
        {"Int32 sum(Int32 n) { Int32[] a = new Int32[n]; Int32 s = 0; for (Int32 i = 0; i < n; i++) { s += a[i]; a[i] = i; }"
         " for (Int32 i = 0; i < n; i++) { s += a[i]; } return s + 1000 * a.n_els(); }"
         " printf(\"%d %d %d\\n\", sum(3), sum(10), sum(0));",
         "3003 10045 0\n"},
        {"Int32[] keep; Int32 made = 0; void make(Int32 n) { Int32[] a = glob new Int32[n + 1]; a[n] = n; if (made++ == 0) keep = a; }"
         " make(2); make(7); make(1); printf(\"%d %d\\n\", keep.n_els(), keep[2]);",
         "3 2\n"},
        {"class P { Int32 x; }; Int32 f(Int32 n) { P[] ps = new P[n * 2]; return ps.n_els(); }"
         " printf(\"%d %d\\n\", f(2), f(5));",
         "4 10\n"},
        {"Int32 g() { Int32 k = 4; Double[][3] d = new Double[k][3]; return d.n_els(); } printf(\"%d\\n\", g());",
         "4\n"},
        {"const Int32 N = 6; Int32 h() { Int32[] a = new Int32[5]; Int32[] b = new Int32[N]; return a.n_els() * 10 + b.n_els(); }"
         " Int32[] t = new Int32[2 + 1]; Int32[] u = new Int32[N]; printf(\"%d %d %d\\n\", h(), t.n_els(), u.n_els());",
         "56 3 6\n"},
    });
    expect_report({
        {"void f(Int32 n) { Int32[] a = new Int32[n]; } f(-1);", "incorrect array size -1 in operator 'new'"},
        {"void f(Int32 n) { Double[] a = new Double[n]; } f(0x20000000);", "incorrect array size 536870912 in operator 'new'"},
    });
}

// `delete` of an element deletes the object the element holds and clears that element only,
// whatever holds the container: a local, a parameter, a fixed-count local array or a table.
TEST_F(VynNewExpressions, DeleteOfAnElementLeavesItsContainer)
{
    const std::string fx = "class Fx { Int32 n; dtor() { printf(\"gone %d|\", n); } }; ";
    expect_output({
        {fx + "void f() { Fx[] list = new Fx[0]; list[0] = new Fx(); list[1] = new Fx(); list[1].n = 1; delete list[0]; "
              "printf(\"%d %d %d\\n\", list.n_els(), list[0] == NULL, list[1].n); } f();",
         "gone 0|2 -1 1\n"},
        {fx + "void g(Fx[] p) { delete p[1]; printf(\"%d %d|\", p.n_els(), p[1] == NULL); } "
              "Fx[] list = new Fx[0]; list[0] = new Fx(); list[1] = new Fx(); list[1].n = 1; g(list); printf(\"%d\\n\", list[0].n);",
         "gone 1|2 -1|0\ngone 0|"},   // list[0] at the end, when the system shuts down
        {fx + "void f() { Fx[2] arr; arr[0] = new Fx(); arr[1] = new Fx(); arr[1].n = 1; delete arr[0]; printf(\"%d\\n\", arr[1].n); } f();",
         "gone 0|1\n"},
        {fx + "void f() { Table t = new Table(); t[\"a\"] = new Fx(); t[\"b\"] = new Fx(); delete t[\"a\"]; printf(\"%d\\n\", t.n_els()); } f();",
         "gone 0|2\n"},
    });
}

}  // namespace
