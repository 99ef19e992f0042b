// The index of a table whose keys are not texts: present keys are found in the machine code, missing
// ones made by the runtime, across growth, in checked and release code, with the same results and
// reports as a table of text keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using TableIndex = orvel::test::VynTextRun;

const std::string kFill =
    "Int[Int] t = new Int[Int](8);"
    " for (Int i = -50; i < 3000; i++) { t[i * 13] = i; }"
    " Int bad = 0; for (Int i = -50; i < 3000; i++) { if (t[i * 13] != i) { bad++; } }"
    " t[0x7FFFFFFF] = 5; t[-2147483648] = 6; Int n = t.size();"
    " printf(\"%d %d %d %d %d\\n\", bad, n, t[0x7FFFFFFF], t[-2147483648], t[1]); printf(\"%d\\n\", t.size());";

TEST_F(TableIndex, FindsAndMakesKeysInCheckedAndReleaseCode)
{
    expect_output({
        {kFill, "0 3052 5 6 0\n3053\n"},
        {"#pragma release(on)\n" + kFill, "0 3052 5 6 0\n3053\n"},
        {"void f() { " + kFill + " } f();", "0 3052 5 6 0\n3053\n"},
        // Values the table owns are made with a missing key; two-cell values sit at the same address.
        {"String[Int] s = new String[Int]; for (Int i = 0; i < 600; i++) { s[i] += \"x\"; s[i] += \"y\"; }"
         " printf(\"%s %s %d\\n\", s[599], s[0], s.size());",
         "xy xy 600\n"},
        {"Double[Int] d = new Double[Int]; for (Int i = 0; i < 600; i++) { d[i] = i * 0.5; } printf(\"%g %g\\n\", d[599], d[7]);",
         "299.5 3.5\n"},
        // Within the initial buckets the order is by bucket, newest first, whichever word made the key.
        {"Int[Int] t = new Int[Int](8); t[8] = 1; t[16] = 2; t[72] = 3; t[16] += 10;"
         " for (v in t) { printf(\"%d \", v); } printf(\"\\n\");",
         "3 1 12 \n"},
        {"Int[String] t = new Int[String]; t[\"a\"] = 1; t[\"a\"] += 2; printf(\"%d %d\\n\", t[\"a\"], t.size());", "3 1\n"},
        // A cleared table has no element room left: the runtime makes the first new element, the
        // machine code the next ones, in the same order, and the count restarts for the growth.
        {"Int[Int] t = new Int[Int](8); for (Int i = 0; i < 12; i++) { t[i * 8] = i; } t.clear();"
         " t[8] = 1; t[16] = 2; t[72] = 3; t[16] += 10; for (v in t) { printf(\"%d \", v); } printf(\"%d\\n\", t.size());"
         " for (Int i = 0; i < 40; i++) { t[i * 8] = i; } Int s = 0; for (v in t) { s += v; } printf(\"%d %d\\n\", s, t.size());",
         "3 1 12 3\n780 40\n"},
        // A table of Univ keys and values takes both kinds of key.
        {"Table g = new Table; g[3] = 4; g[\"x\"] = 5; g[11] = 6; printf(\"%d %d %d %d\\n\", g[3], g[\"x\"], g[11], g.size());",
         "4 5 6 3\n"},
    });
}

// Keys whose spread index is 0 for every bucket count up to 128 share one list in a grown table:
// past 64 elements the find is the runtime's, and still finds every key.
TEST_F(TableIndex, LongListsAreFound)
{
    std::string keys;
    int n = 0;
    for (std::uint32_t j = 1; n < 90; ++j) {
        if ((j * 0x9E3779B1u) >> 25) continue;
        keys += (n ? ", " : "") + std::to_string(j * 8);
        ++n;
    }
    expect_output({
        {"Int[] k = {" + keys + "}; Int[Int] t = new Int[Int](8);"
         " for (Int i = 0; i < 90; i++) { t[k[i]] = i + 1; }"
         " Int bad = 0; for (Int i = 0; i < 90; i++) { if (t[k[i]] != i + 1) { bad++; } }"
         " printf(\"%d %d\\n\", bad, t.size());",
         "0 90\n"},
    });
}

TEST_F(TableIndex, ANullTableIsReported)
{
    expect_report({
        {"Int[Int] z; z[1] = 2;", "table object is NULL"},
        {"void f() { Int[Int] z; printf(\"%d\\n\", z[1]); } f();", "table object is NULL"},
        {"Int[Int] t = new Int[Int](8); t[1] = 1; delete t; t[2] = 5;", "table object is NULL"},
        {"void f() { Int[Int] t = new Int[Int]; t[1] = 1; delete t; printf(\"%d\\n\", t[1]); } f();", "table object is NULL"},
    });
}

// A list given to a table variable: its index and "in" are refused alike, never a crash.
TEST_F(TableIndex, AListInATableVariableIsRefused)
{
    expect_report({
        {"Table t = &{1, 10}; t[1] = 5;", "access violation"},
        {"Table t = &{1, 10}; printf(\"%d\\n\", 1 in t);", "access violation"},
        {"Int[Int] t = &{1, 10}; printf(\"%d\\n\", 3 in t);", "access violation"},
        {"void f() { Table t = &{1, 10}; printf(\"%d\\n\", 2 in t); } f();", "access violation"},
    });
    expect_output({{"Table t; printf(\"%d\\n\", 1 in t); t = new Table; t[1] = 2; printf(\"%d %d\\n\", 1 in t, 2 in t);", "0\n-1 0\n"}});
}

}  // namespace
