// The element address of tables whose keys are not texts, found in the compiled code: the first
// two elements of a bucket there, longer lists, null tables and text keys by the table word. Both
// ways must give the same element before and after the buckets double, for keys sharing one
// bucket, negative keys and keys found missing (which the index adds).
#include <gtest/gtest.h>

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

TEST_F(TableGrowth, NullTablesAreReportedByTheCompiledIndex)
{
    expect_report({
        {"void f() { Int[Int] t; t[1] = 2; } f();", "table object is NULL"},
        {"void f() { Int[Int] t; printf(\"%d\\n\", t[1]); } f();", "table object is NULL"},
    });
}

}  // namespace
