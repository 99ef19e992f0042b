// Binary integer operators on locals, parameters, numbers and values computed in registers: every
// operator on every operand kind, signed and unsigned, wrapping, shift counts, results stored into
// locals, passed to calls and compared in conditions, with labels between operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynOperandRules = orvel::test::VynTextRun;

enum class Kind { Arith, Shift, Compare };

struct Op {
    const char* symbol;
    Kind        kind;
};

const Op kOps[] = {{"+", Kind::Arith},   {"-", Kind::Arith},    {"*", Kind::Arith},    {"&", Kind::Arith},
                   {"|", Kind::Arith},   {"^", Kind::Arith},    {"<<", Kind::Shift},   {">>", Kind::Shift},
                   {"<", Kind::Compare}, {"<=", Kind::Compare}, {">", Kind::Compare},  {">=", Kind::Compare},
                   {"==", Kind::Compare}, {"!=", Kind::Compare}};

// The operator on 32-bit cells as the language defines it: wrapping, shift counts mod 32, compares
// signed or unsigned by the operands' type; a compare gives 1 or 0.
std::uint32_t apply(const std::string& op, std::uint32_t l, std::uint32_t r, bool is_unsigned)
{
    auto sl = std::int32_t(l), sr = std::int32_t(r);
    if (op == "+") return l + r;
    if (op == "-") return l - r;
    if (op == "*") return l * r;
    if (op == "&") return l & r;
    if (op == "|") return l | r;
    if (op == "^") return l ^ r;
    if (op == "<<") return l << (r & 31);
    if (op == ">>") return is_unsigned ? l >> (r & 31) : std::uint32_t(sl >> (r & 31));
    if (op == "==") return l == r;
    if (op == "!=") return l != r;
    bool less = is_unsigned ? l < r : sl < sr, greater = is_unsigned ? l > r : sl > sr;
    if (op == "<") return less;
    if (op == "<=") return !greater;
    if (op == ">") return greater;
    return !less;   // >=
}

struct Form {
    std::string   text;
    std::uint32_t value;
};

// The forms of one operator over a and b (parameters), c (a local holding b), ga (a global holding
// a) and numbers (unsigned
// ones with their suffix, so that the operation stays unsigned): locals
// both ways, numbers both sides, values computed on either side, chains, both sides computed.
std::vector<Form> forms(const Op& op, std::uint32_t a, std::uint32_t b, bool u, const std::vector<std::string>& numbers)
{
    std::string o = op.symbol;
    auto n = [&](const std::string& k) { return std::uint32_t(std::stoll(k)); };
    auto f = [&](std::uint32_t l, std::uint32_t r) { return apply(o, l, r, u); };
    std::uint32_t c = b;
    std::vector<Form> v = {{"a " + o + " b", f(a, b)}, {"a " + o + " c", f(a, c)}, {"c " + o + " a", f(c, a)},
                           {"b " + o + " a", f(b, a)}, {"a " + o + " a", f(a, a)}};
    v.push_back({"ga " + o + " b", f(a, b)});
    v.push_back({"b " + o + " ga", f(b, a)});
    v.push_back({"ga " + o + " ga", f(a, a)});
    v.push_back({"ga " + o + " " + numbers[3], f(a, n(numbers[3]))});
    v.push_back({numbers[3] + " " + o + " ga", f(n(numbers[3]), a)});
    for (const std::string& k : numbers) {
        v.push_back({"a " + o + " " + k, f(a, n(k))});
        v.push_back({k + " " + o + " a", f(n(k), a)});
    }
    const std::string& k = numbers[1];
    if (op.kind == Kind::Compare) {
        v.push_back({"(a + b) " + o + " c", f(a + b, c)});
        v.push_back({"a " + o + " (b - c)", f(a, b - c)});
        v.push_back({"(a ^ b) " + o + " " + k, f(a ^ b, n(k))});
        v.push_back({k + " " + o + " (a + b)", f(n(k), a + b)});
        v.push_back({"(a - b) " + o + " (c + a)", f(a - b, c + a)});
        return v;
    }
    v.push_back({"(a | a) " + o + " b", f(a, b)});
    v.push_back({"a " + o + " (b & b)", f(a, b)});
    v.push_back({"(a | a) " + o + " " + k, f(a, n(k))});
    v.push_back({k + " " + o + " (b & b)", f(n(k), b)});
    v.push_back({"a " + o + " b " + o + " c", f(f(a, b), c)});
    v.push_back({"a " + o + " (b " + o + " c)", f(a, f(b, c))});
    v.push_back({"(a " + o + " b) " + o + " (c " + o + " a)", f(f(a, b), f(c, a))});
    v.push_back({"(a + " + numbers[0] + ") " + o + " (b - " + numbers[2] + ")", f(a + n(numbers[0]), b - n(numbers[2]))});
    return v;
}

// One function per operator, called for each pair: arithmetic results are stored into a local and a
// global and passed to printf; compares set bits in conditions.
TEST_F(VynOperandRules, OperatorsOnEveryOperandKindGiveTheirValues)
{
    struct Type {
        const char*                                            name;
        bool                                                   is_unsigned;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        std::vector<std::string>                               numbers, counts;
    };
    const Type types[] = {
        {"Int32", false, {{5, 3}, {std::uint32_t(-7), 2}, {0x7FFFFFFF, 1}, {0x80000000, std::uint32_t(-1)}, {0, 0},
                          {123456, std::uint32_t(-654321)}, {std::uint32_t(-1), 31}, {100, 33}},
         {"1", "-2", "127", "128", "-129", "100000", "0"}, {"0", "1", "5", "31"}},
        {"UInt32", true, {{5, 3}, {0xFFFFFFFF, 1}, {0x80000000, 0x80000000}, {0, 7}, {3000000000u, 4000000000u}, {1, 31}, {100, 33}},
         {"1u", "2u", "127u", "128u", "100000u", "0u", "4000000000u"}, {"0u", "1u", "5u", "31u"}},
    };
    for (const Type& t : types) {
        std::string script = std::string(t.name) + " ga; " + t.name + " gs;\nvoid show(" + std::string(t.name) + " v) { printf(\"" + (t.is_unsigned ? "%u" : "%d") + " \", v); }\n";
        std::string expected;
        int index = 0;
        for (const Op& op : kOps) {
            const std::vector<std::string>& numbers = op.kind == Kind::Shift ? t.counts : t.numbers;
            std::vector<Form> shape = forms(op, 0, 0, t.is_unsigned, numbers);
            std::string name = "f";
            name += std::to_string(index++);
            script += std::string("void ") + name + "(" + t.name + " a, " + t.name + " b)\n{\n    " + t.name + " c = b;\n    ga = a;\n";
            if (op.kind == Kind::Compare) {
                script += "    Int32 r = 0;\n";
                for (std::size_t i = 0; i < shape.size(); ++i)
                    script += "    if (" + shape[i].text + ") r += " + std::to_string(1u << i) + ";\n";
                script += "    printf(\"%d\\n\", r);\n}\n";
            } else {
                script += "    " + std::string(t.name) + " s = " + shape[0].text + ";\n    show(s);\n    gs = " + shape[0].text +
                          ";\n    show(gs);\n";
                for (std::size_t i = 1; i < shape.size(); ++i) script += "    show(" + shape[i].text + ");\n";
                script += "    printf(\"\\n\");\n}\n";
            }
            for (auto [a, b] : t.pairs) {
                script += name + "(" + std::to_string(t.is_unsigned ? std::int64_t(a) : std::int64_t(std::int32_t(a))) + ", " +
                          std::to_string(t.is_unsigned ? std::int64_t(b) : std::int64_t(std::int32_t(b))) + ");\n";
                std::vector<Form> values = forms(op, a, b, t.is_unsigned, numbers);
                if (op.kind == Kind::Compare) {
                    std::uint32_t r = 0;
                    for (std::size_t i = 0; i < values.size(); ++i) r += values[i].value ? 1u << i : 0;
                    expected += std::to_string(r) + "\n";
                } else {
                    values.insert(values.begin(), values[0]);   // s and gs
                    for (const Form& f : values)
                        expected += (t.is_unsigned ? std::to_string(f.value) : std::to_string(std::int32_t(f.value))) + " ";
                    expected += "\n";
                }
            }
        }
        expect_output({{script, expected}});
    }
}

// Results of other widths around the rules: narrow locals and casts feeding 32-bit operators,
// 64-bit and double results, a block local's initial value, a compare stored into a Bool.
TEST_F(VynOperandRules, MixedWidthsKeepTheirValues)
{
    expect_output({{
        "void f(Int32 a, UInt32 u)\n"
        "{\n"
        "    Int8 x = -5; UInt8 y = 250; Int16 h = -300; UInt16 w = 65000;\n"
        "    Int32 s = a + x; Int32 t = y - a; Int32 v = h * a; UInt32 z = w + u;\n"
        "    Int64 big = a + 1; Int64 wide = a * 65536; Double d = a - 3;\n"
        "    Int8 n = Int8(a + 2); UInt8 m = UInt8(u + 7); Int16 k = Int16(a << 12);\n"
        "    Bool p = (a < s); Bool q = (u < z);\n"
        "    printf(\"%d %d %d %u %d %d %d %u %d %d %d\\n\", s, t, v, z, n, m, k, u >> 1, a >> 1, p, q);\n"
        "    cout << big << \" \" << wide << \" \" << d << endl;\n"
        "}\n"
        "f(2147483647, 4294967295); f(-100, 3); f(130, 2147483648);\n"
        , "2147483642 -2147483397 300 64999 1 6 -4096 2147483647 1073741823 0 0\n"
          "-2147483648 -65536 2147483644.000000\n"
          "-105 350 30000 65003 -98 10 -16384 1 -50 0 -1\n"
          "-99 -6553600 -103.000000\n"
          "125 120 -39000 2147548648 -124 7 8192 1073741824 65 0 -1\n"
          "131 8519680 127.000000\n"}});
}

// Narrow locals (fetched from their frame slots, widened and narrowed in registers) under every
// operator: the same output as the unoptimised code gives.
TEST_F(VynOperandRules, NarrowLocalsGiveWhatUnoptimisedCodeGives)
{
    std::string script;
    for (const char* t : {"Int8", "UInt8", "Int16", "UInt16"}) {
        std::string type = t;
        script += "void n" + type + "(Int32 a, Int32 b)\n{\n    " + type + " x = " + type + "(a); " + type + " y = " + type + "(b); " +
                  type + " z = " + type + "(x + y); " + type + " w = " + type + "(x * 3 - y);\n"
                  "    Int32 r = 0; if (x < y) r += 1; if (x == " + type + "(a)) r += 2; if (y >= x) r += 4; if (x + y > 100) r += 8;\n"
                  "    printf(\"%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\\n\", x + y, x - y, x * y, x & y, x | y, x ^ y, -x, ~x, "
                  "x << 3, x >> 1, z, w, x + a, b - y, r);\n}\n";
        for (auto [a, b] : {std::pair{5, 3}, {-7, 2}, {127, 1}, {-128, -1}, {200, 100}, {-30000, 300}, {65535, 1}})
            script += "n" + type + "(" + std::to_string(a) + ", " + std::to_string(b) + ");\n";
    }
    Run plain = vyn("#pragma optimize(0)\n" + script);
    Run optimised = vyn(script);
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 28) << plain.out;
    EXPECT_EQ(optimised.out, plain.out);
    EXPECT_EQ(optimised.status, 0);
}

// Labels between operands and around the rules: short-circuit values as operands, loops whose
// conditions compare computed values, a block local initialised from a computed value, recursion.
TEST_F(VynOperandRules, LabelsBetweenOperandsKeepTheirValues)
{
    expect_output({{
        "Int32 fib(Int32 n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
        "Int32 g(Int32 a, Int32 b)\n"
        "{\n"
        "    Int32 r = (a && b) + a - (b || a) * 3;\n"
        "    for (Int32 i = 0; i < a + b; i++) { Int32 p = i + i + 3; for (Int32 k = i + p; k < a * 4 - b; k += p) { r += k - i; } }\n"
        "    Int32 j = a; while (j - 1 > b) { j = j - 2; r = r ^ j; }\n"
        "    return r + (a < b) - (a == b);\n"
        "}\n"
        "printf(\"%d %d %d %d %d\\n\", fib(20), g(0, 0), g(5, 2), g(9, 0), g(3, 7));\n"
        , "6765 1 120 562 7\n"}});
}

// Globals read and written through their data cells in a saveable function: a saved task resumes
// in a run that never compiled it, where the globals lie elsewhere, and uses that run's globals.
TEST_F(VynOperandRules, SavedCodeReachesTheGlobalsOfTheRunThatLoadsIt)
{
    write("save.vyn", "using io;\nInt32 base = 10; Int32 total = 0;\n#pragma saveable(on)\n"
                      "Int32 count(Int32 n)\n{\n"
                      "    for (Int32 i = 1; i <= n; i++) { total = total + base * i; printf(\"%d\\n\", total - i); suspend; }\n"
                      "    return 0;\n}\n"
                      "Task t = new Task(&count, 3);\nexec t;\nSysFile f = fopen(\"task.sav\", \"wbs\"); f << t; fclose(f);\n");
    Run r = vyn_args("save.vyn");
    EXPECT_EQ(r.out, "9\n");
    EXPECT_EQ(r.status, 0) << r.err;
    write("load.vyn", "using io;\nInt32 pad1 = 1; Int32 pad2 = 2; Int32 base = 100; Int32 total = 5;\n"
                      "Task t; SysFile f = fopen(\"task.sav\", \"rbs\"); f >> t; fclose(f); exec t; exec t; exec t;\n"
                      "printf(\"%d\\n\", total);\n");
    r = vyn_args("load.vyn");
    EXPECT_EQ(r.out, "203\n502\n505\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Divisions by numbers: signed and unsigned, quotient and remainder, of parameters, computed values
// and numbers, under checked and release code alike; a divisor of -1 or 0 is still refused as before.
TEST_F(VynOperandRules, DivisionsByNumbersGiveTheirValues)
{
    const std::string body =
        "void f(Int a, UInt32 u) {\n"
        "  printf(\"%d %d %d %d %d %d\\n\", a / 7, a % 7, a / -2, a % -2, (a + 1) / 1, (a * 3) % 5);\n"
        "  printf(\"%u %u %u %u\\n\", u / 7u, u % 7u, u / 0x80000000u, u % 0x80000000u);\n"
        "  Int m = 0x80000000; printf(\"%d %d %d\\n\", m / 2, m % 3, 100 / 7);\n"
        "}\n"
        "f(-100, 4000000000u); f(2147483647, 5u);\n";
    const std::string out = "-14 -2 50 0 -99 0\n571428571 3 1 1852516352\n-1073741824 -2 14\n"
                            "306783378 1 -1073741823 1 -2147483648 0\n0 5 0 5\n-1073741824 -2 14\n";
    expect_output({{body, out}, {"#pragma release(on)\n" + body, out}});
    expect_output({{"void g(Int a) { try { printf(\"%d\\n\", a / -1); } catch (int c) { printf(\"c %d\\n\", c); }\n"
                    "  try { printf(\"%d\\n\", a % 0); } catch (int c) { printf(\"c %d\\n\", c); } }\n"
                    "g(0x80000000); g(5);",
                    "c -71\nc -71\n-5\nc -71\n"}});
}

// Updates of 32-bit members through the object in a local (+= -= |= &= ^=) by numbers, parameters
// and globals: computed in place, as checked and as release code; a null object is reported as
// the checked word reports it, and release code still faults on it.
TEST_F(VynOperandRules, MemberUpdatesInPlace)
{
    static const char* const kUpdates =
        "Int32 g = 7;\n"
        "class P { Int32 a; Int32 b; UInt8 c; Int32 d;\n"
        " void upd(Int32 k) { a += k; b -= k; d |= k; d &= 0xFFF; a ^= 5; b += 100000; d -= 2; }\n"
        " void addg() { a += g; b -= g; } }\n"
        "P p = new P; p.upd(3); p.upd(9); p.addg();\n"
        "printf(\"%d %d %d %d\\n\", p.a, p.b, p.c, p.d);\n"
        "void f(P q, Int32 k) { q.d += k; q.a -= 1; }\n"
        "f(p, 1000); printf(\"%d %d\\n\", p.d, p.a);";
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        expect_output({{(std::string(mode) + kUpdates).c_str(), "17 199981 0 7\n1007 16\n"}});
    }
    expect_report({
        {"class P { Int32 a; Int32 b; } void f(P q) { q.b += 2; } f(NULL);", "NULL pointer"},
        {"class P { Int32 a; Int32 b; } void f(P q, Int32 k) { q.b -= k; } f(new P, 1); f(NULL, 2);", "NULL pointer"},
        {"class P { Int32 a; Int32 b; void m(Int32 k) { a |= k; } } P p = NULL; p.m(1);", "NULL pointer"},
        {"#pragma release(on)\nclass P { Int32 a; Int32 b; } void f(P q, Int32 k) { q.a ^= k; } f(NULL, 2);", "access violation"},
    });
}

// A prefix increment or decrement of a field goes through the object (global, local, parameter),
// its value used or not.
TEST_F(VynOperandRules, PrefixIncrementsOfFields)
{
    const std::string cls = "class P { Int32 x; Int32 y; Double d; Int8 c; } P p = new P; p.x = 3; p.y = 4; p.d = 1.5; p.c = -8; ";
    expect_output({
        {cls + "++p.y; --p.x; ++p.d; ++p.c; Int32 z = ++p.y; cout << p.x << p.y << z << \" \" << p.d << \" \" << p.c << endl;",
         "266 2.500000 -7\n"},
        {cls + "void g(P q) { P r = new P; r.x = 1; ++r.x; Int32 w = --q.x; ++q.y; cout << r.x << w << q.y << endl; } g(p);", "225\n"},
    });
}

// A UInt32 converts to and from the reals by its unsigned value, in casts, mixed operations and
// stores, globals and locals alike, as its literals fold: 0xFFFFFFFF is 4294967295.0, not -1.0.
TEST_F(VynOperandRules, UnsignedThirtyTwoBitValuesConvertToRealsByTheirValue)
{
    const std::string body = "UInt32 u = 0xFFFFFFFF; Float f = 3e9f; Double d = 4000000000.5; Double s = 0; s += u; Float g = u; "
                              "printf(\"%.1f %.1f %.1f %.1f %u %u %u|\", Double(u), u + 0.5, s, Double(g), UInt32(f), UInt32(d), UInt32(-1.5)); "
                              "printf(\"%d %d %.1f\\n\", u > 1.5, u < 2.5f, 0xFFFFFFFF + 0.5);";
    const std::string out = "4294967295.0 4294967295.5 4294967295.0 4294967296.0 3000000000 4000000000 4294967295|-1 0 4294967295.5\n";
    expect_output({{body, out}, {"void f() { " + body + " } f();", out}});
}

}  // namespace
