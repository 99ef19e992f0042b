// Operators that scripts name by words: a new word becomes an operator token of its own, a
// built-in operator word gains a script variant, class operators count their formals without
// `this`.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynWordOperators = orvel::test::VynTextRun;

constexpr const char* kMax = "int op max2 (int a, int b) { if (a > b) return a; return b; } ";

std::string with_max(const char* text) { return std::string(kMax) + text; }

TEST_F(VynWordOperators, WordsNameOperatorsOfTheTable)
{
    std::string overloads = with_max("double op max2 (double a, double b) { if (a > b) return a; return b; } "
                                     "printf(\"%d %g\\n\", 3 max2 5, 2.5 max2 1.5);");
    // Priority 0 makes a level of 5000, tighter than '*'; 6500 is looser than '*'.
    std::string levels = with_max("int op max3 6500 0 (int a, int b) { if (a > b) return a; return b; } "
                                  "printf(\"%d %d\\n\", 2 * 3 max2 5, 2 * 3 max3 5);");
    std::string in_body = with_max("void f() { int k = 9; printf(\"%d\\n\", k max2 4); } f();");
    expect_output({
        {overloads.c_str(), "5 2.5\n"},
        {levels.c_str(), "10 6\n"},
        {in_body.c_str(), "9\n"},
        // A unary operator's value is no literal for the operators around it.
        {"int op neg2 0x40000000 (int a) { return -a; } printf(\"%d %d\\n\", neg2 5 + 1, (neg2 5) * 2);", "-4 -10\n"},
        {"int op - 0x40000000 (String a) { return 7; } String s = \"q\"; printf(\"%d %d\\n\", -4 + 1, -s);", "-3 7\n"},
        // A built-in operator word keeps its own meaning beside the script's variant.
        {"class V { int x; }; V op and (V a, V b) { V r = new V(); r.x = a.x * b.x; return r; } "
         "V a = new V(); a.x = 3; V b = new V(); b.x = 4; V c = a and b; "
         "Int32[] p = {1, 2, 3}; Int32[] q = {2, 3}; Int32[] s = p and q; printf(\"%d %d\\n\", c.x, s.n_els());",
         "12 2\n"},
        // Class operators: one formal besides `this`, by sign or by word.
        {"class P { int v; int op + (int k) { return v * 10 + k; } int op plus2 (P b) { return v + b.v; } }; "
         "P a = new P(); a.v = 2; P b = new P(); b.v = 5; printf(\"%d %d\\n\", a + 5, a plus2 b);",
         "25 7\n"},
    });
}

TEST_F(VynWordOperators, OperandsNoVariantTakesAreReported)
{
    std::string binary = with_max("class P { int v; }; P p = new P(); printf(\"%d\\n\", p max2 4);");
    std::string operand = with_max("printf(\"%d\\n\", max2);");
    expect_report({
        {binary.c_str(), "incorrect binary operation for types \"P\" and \"Int32\""},
        {"class P { int v; }; int op neg2 0x40000000 (int a) { return -a; } P p = new P(); printf(\"%d\\n\", neg2 p);",
         "incorrect unary operation for type \"P\""},
        {operand.c_str(), "incorrect using of operator \"max2\" as operand"},
        {"class P { int v; int op + (P b, P c) { return 0; } };", "illegal number of formals for operator '+'\nis 2, must be 1 or 2"},
    });
}

// An operator of a class serves operands of that class only: a member of it or a value of its
// type (or of a derived class); other operands find no variant.
TEST_F(VynWordOperators, ClassOperatorsServeTheirClassOnly)
{
    const std::string mix = "class P { int v; int op mix 0x1000000 (int a, int b) { return a * 100 + b; } "
                            "int g() { return v mix 4; } int op ~ () { return v * 3; } }; class Q : P { int w; }; ";
    expect_output({
        {mix + "P p = new P(); p.v = 2; Q q = new Q(); q.v = 5; printf(\"%d %d %d %d %d\\n\", p.g(), p.v mix 1, q.v mix 2, ~q, ~5);",
         "204 201 502 15 -6\n"},
    });
    expect_report({
        {mix + "printf(\"%d\\n\", 3 mix 4);", "incorrect binary operation for types \"Int32\" and \"Int32\""},
        {mix + "void f() { Int32 k = 3; printf(\"%d\\n\", k mix 4); } f();", "incorrect binary operation for types \"Int32\" and \"Int32\""},
    });
}

}  // namespace
