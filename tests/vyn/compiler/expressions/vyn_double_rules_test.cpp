// Double expressions kept on the x87 stack: every operator with every operand kind on either side
// (parameters, locals, global and parameter arrays' elements, numbers, computed and one-operand
// values), results stored, passed on and used in local updates; nesting deeper than the x87
// stack; errors in the middle of an expression; 64-bit integers copied bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using DoubleRules = orvel::test::VynTextRun;

struct Operand {
    const char* text;
    double      value;
};

// a = 2, b = 0.5, g[1] = -4 (global), p[0] = 0.25 (a parameter array), s = 0.0625 (a local): every
// divisor is a power of two, so every result is exact.
const Operand kOperands[] = {
    {"a", 2},          {"b", 0.5},        {"g[1]", -4},           {"p[0]", 0.25},        {"0.125", 0.125},
    {"(a * b)", 1},    {"(b * p[0])", 0.125}, {"(g[1] + a)", -2}, {"-b", -0.5},          {"sqrt(s)", 0.25},
    {"abs(g[1])", 4},
};

double apply(char op, double l, double r)
{
    switch (op) {
    case '+': return l + r;
    case '-': return l - r;
    case '*': return l * r;
    default: return l / r;
    }
}

std::string shown(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12f", v);
    return buffer;
}

const char kPrelude[] = "Double g[3]; g[0] = 8; g[1] = -4; g[2] = 16; Double gs;\n";
const char kLocals[] = "    Double s = 0.0625; Double r = 0;\n";

TEST_F(DoubleRules, OperatorsOnEveryOperandKindGiveTheirValues)
{
    for (char op : std::string("+-*/")) {
        std::string script = std::string(kPrelude) + "void f(Double a, Double b, Double[] p)\n{\n" + kLocals;
        std::string expected;
        for (const Operand& l : kOperands) {
            for (const Operand& r : kOperands) {
                if (op == '/' && r.value == 0) continue;
                std::string text = std::string(l.text) + " " + op + " " + r.text;
                double v = apply(op, l.value, r.value);
                // Stored into a local, into a global, passed as it is, and inside a longer chain.
                script += "    r = " + text + "; gs = " + text + "; printf(\"%.12f %.12f %.12f %.12f\\n\", r, gs, " + text + ", (" + text +
                          ") " + op + " (" + r.text + " " + op + " " + l.text + "));\n";
                double back = apply(op, r.value, l.value);
                expected += shown(v) + " " + shown(v) + " " + shown(v) + " " + shown(apply(op, v, back)) + "\n";
            }
        }
        script += "}\nDouble q[1]; q[0] = 0.25;\nf(2, 0.5, q);\n";
        Run run = vyn(script);
        EXPECT_EQ(run.out, expected) << op;
        EXPECT_EQ(run.err, "") << op;
        EXPECT_EQ(run.status, 0) << op;
    }
}

// s op= value, the local starting at 3 each time, for every operand kind.
TEST_F(DoubleRules, LocalUpdatesTakeEveryOperandKind)
{
    std::string script = std::string(kPrelude) + "void f(Double a, Double b, Double[] p)\n{\n" + kLocals + "    Double t = 3;\n";
    std::string expected;
    for (char op : std::string("+-*/")) {
        for (const Operand& v : kOperands) {
            script += std::string("    t = 3; t ") + op + "= " + v.text + "; printf(\"%.12f\\n\", t);\n";
            expected += shown(apply(op, 3, v.value)) + "\n";
        }
    }
    script += "}\nDouble q[1]; q[0] = 0.25;\nf(2, 0.5, q);\n";
    Run run = vyn(script);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

// Right-nested expressions hold one value per level: deeper than the eight x87 registers, they
// still give their values.
TEST_F(DoubleRules, NestingDeeperThanTheStackGivesItsValue)
{
    std::string locals, differences = "x0", products = "x0 * x0";
    double difference = 0, product = 0;
    std::vector<double> x;
    for (int i = 0; i < 14; ++i) x.push_back(i % 2 ? 0.5 * i : -0.25 * i);
    for (int i = 0; i < 14; ++i) locals += "Double x" + std::to_string(i) + " = " + shown(x[std::size_t(i)]) + "; ";
    for (int i = 1; i < 14; ++i) {
        std::string n = "x" + std::to_string(i);
        differences = n + " - (" + differences + ")";
        products = n + " * " + n + " + (" + products + ")";
    }
    difference = x[0];
    product = x[0] * x[0];
    for (int i = 1; i < 14; ++i) {
        difference = x[std::size_t(i)] - difference;
        product = x[std::size_t(i)] * x[std::size_t(i)] + product;
    }
    std::string script = "void f() { " + locals + "\n Double d = " + differences + ";\n Double e = " + products +
                         ";\n printf(\"%.12f %.12f %.12f\\n\", d, e, " + differences + " + (" + products + "));\n}\nf(); f();\n";
    std::string line = shown(difference) + " " + shown(product) + " " + shown(difference + product) + "\n";
    Run run = vyn(script);
    EXPECT_EQ(run.out, line + line);
    EXPECT_EQ(run.err, "");
}

// An element of a null array in the middle of an expression, caught many times over: the expressions after
// it still compute right (nothing is left on the x87 stack).
TEST_F(DoubleRules, ErrorsInsideAnExpressionLeaveNothingBehind)
{
    std::string script = "Double g[2]; g[0] = 1.5; g[1] = 2;\n"
                         "void f(Int i, Double x, Double y)\n{\n"
                         "    Int n = 0; Double[] none;\n"
                         "    for (Int k = 0; k < 20; k++) {\n"
                         "        try { Double r = x * y + (y - x) * none[i]; printf(\"%g\\n\", r); } catch (int c) { n++; }\n"
                         "        try { Double r = (x - y) * (none[i] + x * (y * (x + y))); printf(\"%g\\n\", r); } catch (int c) { n++; }\n"
                         "    }\n"
                         "    printf(\"%d %g %g\\n\", n, x * y + (y - x) * (x + y) + x * (y * (x * (y * x))), g[1] * x - y / g[0]);\n"
                         "}\nf(1, 0.5, 4);\n";
    Run run = vyn(script);
    // 2 + 3.5 * 4.5 + 0.5 * (4 * (0.5 * (4 * 0.5))) = 17.75 + 2; 2 * 0.5 - 4 / 1.5
    EXPECT_EQ(run.out, "40 19.75 -1.66667\n");
    EXPECT_EQ(run.err, "");
}

// 64-bit integers in locals and arrays are copied as they are, also patterns that read as
// signalling NaNs as doubles.
TEST_F(DoubleRules, LongValuesAreCopiedBitForBit)
{
    expect_output({
        {"Int64 h[2];\nvoid f() { Int64 a = 0x7FF00000; a = a * 65536 * 65536 + 1; Int64 b = a; h[0] = b; Int64 c = h[0];\n"
         "  h[1] = h[0]; printf(\"%d %d %d %d\\n\", b == a, c == a, h[1] == a, a > 0x7FF00000); }\nf();",
         "-1 -1 -1 -1\n"},
        {"Double d[2];\nvoid f(Double x) { Double y = x; d[0] = y; Double z = d[0]; printf(\"%g %g\\n\", z, d[0] + y); }\nf(1.25);",
         "1.25 2.5\n"},
    });
}

// The listing of a function computing on its parameters: no double goes through the data stack.
TEST_F(DoubleRules, ExpressionsOnLocalsStayInRegisters)
{
    Run run = vyn("#pragma pr_asm(1)\nDouble f(Double a, Double b) { Double d = a * b + a / b - b; d -= 0.5 * a; d *= sqrt(d); return d; }\n"
                  "#pragma pr_asm(0)\nprintf(\"%.12f\\n\", f(2, 0.5));");
    EXPECT_NE(run.out.find("\n" + shown(3.5 * std::sqrt(3.5)) + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("QWO [ebx]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("faddp"), std::string::npos) << run.out;
}

// Elements updated in place (global arrays and a parameter array), by every operand kind; an update
// of a null array's element is still refused.
TEST_F(DoubleRules, ElementUpdatesTakeEveryOperandKind)
{
    std::string script = std::string(kPrelude) + "Double h[2];\nvoid f(Double a, Double b, Double[] p, Int i)\n{\n" + kLocals;
    std::string expected;
    for (char op : std::string("+-*/")) {
        for (const Operand& v : kOperands) {
            script += std::string("    h[i] = 3; h[i] ") + op + "= " + v.text + "; p[i] = 5; p[i] " + op + "= " + v.text +
                      "; printf(\"%.12f %.12f\\n\", h[i], p[i]);\n";
            expected += shown(apply(op, 3, v.value)) + " " + shown(apply(op, 5, v.value)) + "\n";
        }
    }
    script += "    Double[] none; Int n = 0;\n"
              "    for (Int k = 0; k < 12; k++) { try { none[i] += a * b; } catch (int c) { n += c; } }\n"
              "    printf(\"%d %g\\n\", n, a * b + (a - b) * (a + b));\n"
              "}\nDouble q[2]; q[0] = 0.25;\nf(2, 0.5, q, 1);\n";
    expected += "-828 4.75\n";
    Run run = vyn(script);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

}  // namespace
