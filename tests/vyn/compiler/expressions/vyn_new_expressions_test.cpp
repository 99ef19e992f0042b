// `new` run through the vyn host: the owner its word text gives the object (a glob, task or fnc
// prefix before the allocation mode) and its report of a missing type; `typeof` of each kind of
// value.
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

}  // namespace
