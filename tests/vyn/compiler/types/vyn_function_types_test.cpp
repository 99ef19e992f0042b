// Function types through the vyn host: `typedef R fnc Name(...)` names a function type whose
// variables hold functions and call them indirectly, their arguments converted to its parameters.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynFunctionTypes = orvel::test::VynTextRun;

const std::string kBinOp = "typedef int fnc BinOp(int a, int b); int add(int a, int b) { return a + b; }"
                           " int mul(int a, int b) { return a * b; } ";

TEST_F(VynFunctionTypes, AliasesOfFunctionHeadersCallIndirectly)
{
    expect_output({
        {kBinOp + "BinOp p = &add; printf(\"%d\\n\", p(2, 3)); p = &mul; printf(\"%d\\n\", p(2, 3));", "5\n6\n"},
        {kBinOp + "Int32 apply(BinOp f, Int32 x) { return f(x, x); } printf(\"%d %d\\n\", apply(&add, 4), apply(&mul, 4));",
         "8 16\n"},
        {kBinOp + "void f() { BinOp q = &mul; printf(\"%d\\n\", q(6, 7)); } f();", "42\n"},
        // The arguments are converted to the type's parameters.
        {"typedef Double fnc Half(Double x); Double half(Double x) { return x / 2; } Half h = &half;"
         " printf(\"%g\\n\", h(3));",
         "1.5\n"},
        {"typedef void fnc Hello(); void hello() { printf(\"hello\\n\"); } Hello h = &hello; h();", "hello\n"},
    });
    expect_report({
        {"int BinOp; typedef int fnc BinOp(int a);", "redefinition of identifier"},
        // A function whose signature differs is no value of the type.
        {kBinOp + "Double h(Double x) { return x; } Int32 apply(BinOp f) { return f(1, 2); } apply(&h);",
         "type of argument 1 in call of function"},
        {"typedef int fnc F(int a) { return a; }", "expected ';'"},
    });
}

}  // namespace
