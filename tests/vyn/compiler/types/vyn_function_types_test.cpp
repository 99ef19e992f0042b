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

// A cast to a function type takes a function by its address (the overload of that type), a
// function or object pointer as it is; any other value is refused with its type and the target.
TEST_F(VynFunctionTypes, CastsToAFunctionTypeTakeTheFunction)
{
    expect_output({
        {kBinOp + "BinOp p = BinOp(add); printf(\"%d\\n\", p(2, 3));", "5\n"},
        {kBinOp + "void f() { BinOp p = BinOp(mul); printf(\"%d\\n\", p(2, 3)); } f();", "6\n"},
        // Of two definitions the one of the cast's type.
        {kBinOp + "int add(int a) { return a; } BinOp p = BinOp(add); printf(\"%d\\n\", p(2, 3));", "5\n"},
        {kBinOp + "BinOp p = (BinOp) mul; printf(\"%d\\n\", p(4, 5));", "20\n"},
        {kBinOp + "FncPtr q = FncPtr(add); BinOp p = BinOp(q); printf(\"%d\\n\", p(1, 1));", "2\n"},
        {kBinOp + "Ptr q = &mul; BinOp p = BinOp(q); printf(\"%d\\n\", p(3, 3));", "9\n"},
    });
    expect_report({
        {kBinOp + "Double d = 1.0; BinOp p = BinOp(d);", "incorrect convertion of type \"Double\" to \"BinOp\""},
        {kBinOp + "void f() { Int32 i = 7; BinOp p = BinOp(i); } f();", "incorrect convertion of type \"Int32\" to \"BinOp\""},
        {"Table t; FncPtr p = FncPtr(t);", "incorrect convertion of type \"Table\" to \"FncPtr\""},
    });
}

// Of overloads none of which has the type's signature, a cast takes the best fit: the lowest sum
// per parameter of 4 per untyped, 3 per converted, 2 per compatible, 1 per same-size argument and
// 0.2 per const mismatch, 0.25 more for an open argument list; the earlier of equal fits; never
// one with an impossible argument.
TEST_F(VynFunctionTypes, CastsTakeTheBestFittingOverload)
{
    struct Fit {
        const char* first;
        const char* second;
        const char* chosen;
    };
    const Fit fits[] = {
        {"Int8 a, Int32 b", "Int32 a, Int8 b", "Int8 a, Int32 b"},
        {"Int32 a, Int8 b", "Int8 a, Int32 b", "Int32 a, Int8 b"},
        {"Int8 a, Int32 b", "UInt32 a, Int32 b", "UInt32 a, Int32 b"},
        {"Float a, Int32 b", "Int8 a, Int8 b", "Float a, Int32 b"},
        {"Int8 a, Int8 b", "Float a, Int32 b", "Float a, Int32 b"},
        {"Double a, Double b", "Int8 a, Float b", "Int8 a, Float b"},
        {"UInt32 a, Int32 b", "const Int32 a, Int32 b", "const Int32 a, Int32 b"},
        {"UInt32 a, Int32 b", "Int32 a, ...", "Int32 a, ..."},
        {"UInt32 a, UInt32 b", "Int32 a, ...", "Int32 a, ..."},
        {"Table a, Int32 b", "String a, String b", "String a, String b"},
    };
    for (const Fit& f : fits) {
        auto def = [](const char* params) {
            return std::string("Int32 g(") + params + ") { printf(\"" + params + "\\n\"); return 0; } ";
        };
        std::string text = "typedef Int32 fnc F(Int32 a, Int32 b); " + def(f.first) + def(f.second) + "F p = F(g); p(1, 2);";
        expect_output({{text, std::string(f.chosen) + "\n"}});
    }
}

// A function named alone where a function pointer takes it is its address, the definition of the
// variable's type among its overloads: it is not run, and the pointer calls it.
TEST_F(VynFunctionTypes, AFunctionNamedAloneIsStoredAsItsAddress)
{
    const std::string hello = "typedef void fnc Hello(); void hello() { printf(\"hello\\n\"); } ";
    expect_output({
        {hello + "Hello h = hello; printf(\"--\\n\"); h();", "--\nhello\n"},
        {hello + "Hello h; h = hello; printf(\"--\\n\"); h();", "--\nhello\n"},
        {hello + "void f() { Hello h = hello; printf(\"--\\n\"); h(); } f();", "--\nhello\n"},
        {kBinOp + "BinOp p = add; printf(\"%d\\n\", p(2, 3)); p = mul; printf(\"%d\\n\", p(2, 3));", "5\n6\n"},
        {kBinOp + "int add(int a) { return a; } void f() { BinOp p = add; printf(\"%d\\n\", p(4, 4)); } f();", "8\n"},
        {kBinOp + "FncPtr q = mul; BinOp p = BinOp(q); printf(\"%d\\n\", p(2, 5));", "10\n"},
    });
}

// A variable of a function type takes functions of its own signature only: a function, a function
// pointer of another type or a type name stored into it is refused.
TEST_F(VynFunctionTypes, StoresOfAnotherSignatureAreRefused)
{
    const std::string neg = kBinOp + "typedef int fnc Un(int a); int neg(int a) { return -a; } ";
    const char* wanted = "to variable of type \"Int32 BinOp(Int32, Int32)\"";
    expect_report({
        {neg + "BinOp p; p = &neg;", std::string("can't assign value of type \"Int32 neg(Int32)\" ") + wanted},
        {neg + "BinOp p = neg;", std::string("can't assign value of type \"Int32 neg(Int32)\" ") + wanted},
        {neg + "void f() { BinOp p; p = &neg; p(1, 2); } f();", std::string("can't assign value of type \"Int32 neg(Int32)\" ") + wanted},
        {neg + "Un u = &neg; BinOp p; p = u;", std::string("can't assign value of type \"Int32 Un(Int32)\" ") + wanted},
        {neg + "BinOp p; p = Int32;", std::string("can't assign value of type \"Int32\" ") + wanted},
    });
    expect_output({
        {neg + "FncPtr q = &add; BinOp p = &mul; Un u = neg; p = q; printf(\"%d %d\\n\", p(2, 3), u(4));", "5 -4\n"},
    });
}

}  // namespace
