// The element address of tables whose keys are not texts, found in the compiled code: the first
// two elements of a bucket there, longer lists, null tables and text keys by the table word. Both
// ways must give the same element before and after the buckets double, for keys sharing one
// bucket, negative keys and keys found missing (which the index adds).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using TableGrowth = orvel::test::VynTextRun;

// Fills t with n keys k(j) = j * step + base (value j + 1), checks every key reads back, doubles
// every value by a store and checks again; prints the misreads and the size.
std::string fill_and_check(const std::string& make, int n, int step, int base)
{
    const std::string key = "(j * " + std::to_string(step) + " + " + std::to_string(base) + ")";
    return "void f() { Int[Int] t = " + make + "; Int bad = 0;"
           " for (Int j = 0; j < " + std::to_string(n) + "; j++) { t[" + key + "] = j + 1; }"
           " for (Int j = 0; j < " + std::to_string(n) + "; j++) { if (t[" + key + "] != j + 1) { bad++; } }"
           " for (Int j = 0; j < " + std::to_string(n) + "; j++) { t[" + key + "] = t[" + key + "] * 2; }"
           " for (Int j = 0; j < " + std::to_string(n) + "; j++) { if (t[" + key + "] != 2 * j + 2) { bad++; } }"
           " printf(\"%d %d\\n\", bad, t.size()); } f();";
}

TEST_F(TableGrowth, CompiledFindsAgreeWithTheTableWordAcrossGrowth)
{
    expect_output({
        // One bucket of 8: 16 keys (lists past two elements), then 17 (the buckets double).
        {fill_and_check("new Int[Int](8)", 16, 64, 0), "0 16\n"},
        {fill_and_check("new Int[Int](8)", 17, 64, 0), "0 17\n"},
        {fill_and_check("new Int[Int](8)", 16, 64, -512), "0 16\n"},
        // 256 keys in one of 128 buckets (lists past 64 elements), then a doubling.
        {fill_and_check("new Int[Int]", 256, 1024, 0), "0 256\n"},
        {fill_and_check("new Int[Int]", 257, 1024, 0), "0 257\n"},
        // Many doublings, negative keys and keys spread over every bucket.
        {fill_and_check("new Int[Int](8)", 5000, 7, -17500), "0 5000\n"},
        {fill_and_check("new Int[Int]", 3000, -8, -1), "0 3000\n"},
    });
}

TEST_F(TableGrowth, MissingKeysAreAddedOnceByTheCompiledIndex)
{
    expect_output({
        // A key missing from a full list, from an empty bucket and after a doubling: read as 0, then present.
        {"void p(Int v) { printf(\"%d \", v); }"
         " void f() { Int[Int] t = new Int[Int](8); for (Int j = 0; j < 16; j++) { t[j * 64] = j + 1; }"
         " p(1024 in t); p(t[1024]); p(1024 in t); p(t[1024]); p(t.size()); p(t[8]); p(t.size());"
         " Int m = 1 << 31; t[m] = 5; t[-1] = 6; p(t[m]); p(t[-1]); p(t[0]); p(-8 in t); p(t.size()); } f();",
         "0 0 -1 0 17 0 18 5 6 1 0 20 "},
        // Values the table owns are made by the table word; two-cell values are addressed.
        {"void f() { String[Int] s = new String[Int](8); s[3] += \"a\"; s[3] += \"b\"; s[11] = \"c\";"
         " Double[Int] d = new Double[Int](8); d[-5] = 1.5; d[-5] += 2.0;"
         " printf(\"%s %s %d \", s[3], s[11], s.size()); printf(\"%g %g\\n\", d[-5], d[7]); } f();",
         "ab c 2 3.5 0\n"},
    });
}

// Table a gets its keys k(j) (value j + 1) by the index, which adds missing keys in the compiled
// code, or through add() where `fill` says so; table b gets them all through add(). Both must hold
// the same elements in the same iteration order, across growth, slab ends and a clear. Prints a's
// values, "|", b's values.
std::string index_against_add(const std::string& make, int n, const std::string& key, const std::string& fill)
{
    const std::string loop = "for (Int j = 0; j < " + std::to_string(n) + "; j++) { Int k = " + key + "; " + fill +
                             " b.add(k, j + 1); }";
    return "void f() { Int[Int] a = " + make + "; Int[Int] b = " + make + "; " + loop +
           " a.clear(); b.clear(); " + loop +
           " for (v in a) { printf(\"%d \", v); } printf(\"|\"); for (v in b) { printf(\"%d \", v); } } f();";
}

TEST_F(TableGrowth, IndexAddsMatchTheAddMethod)
{
    const std::string by_index = "a[k] = j + 1;";
    const std::string mixed = "if (j % 3 == 0) { a.add(k, j + 1); } else { a[k] = j + 1; }";
    struct Case {
        std::string make;
        int n;
        std::string key;
    };
    const Case cases[] = {
        {"new Int[Int](8)", 40, "j * 64"},                   // one bucket, doubling while it fills
        {"new Int[Int](8)", 700, "(j - 350) * 8 + 3"},       // negative keys, 0, many doublings
        {"new Int[Int]", 1500, "j * 7"},
        {"new Int[Int](8)", 300, "(1 << 31) + j * 8"},        // up from the smallest Int
        {"new Int[Int](8)", 300, "~(1 << 31) - j * 8"},       // down from the largest
        {"new Int[Int](8)", 300, "(j % 2) * (~(1 << 31) - j) + (1 - j % 2) * ((1 << 31) + j)"},   // both ends
    };
    for (const Case& c : cases) {
        for (const std::string& fill : {by_index, mixed}) {
            const std::string text = index_against_add(c.make, c.n, c.key, fill);
            Run r = vyn(text);
            std::size_t bar = r.out.find('|');
            ASSERT_NE(bar, std::string::npos) << text << "\n" << r.out << r.err;
            EXPECT_EQ(r.out.substr(0, bar), r.out.substr(bar + 1)) << text;
            EXPECT_EQ(std::size_t(std::count(r.out.begin(), r.out.end(), ' ')), std::size_t(2 * c.n)) << text;
            EXPECT_EQ(r.err, "") << text;
        }
    }
}

TEST_F(TableGrowth, NullTablesAreReportedByTheCompiledIndex)
{
    expect_report({
        {"void f() { Int[Int] t; t[1] = 2; } f();", "table object is NULL"},
        {"void f() { Int[Int] t; printf(\"%d\\n\", t[1]); } f();", "table object is NULL"},
    });
}

}  // namespace
