// Typed tables made with a count (new Int[Int](n)) in function bodies and at top level: the count
// sets the buckets, which the iteration order shows (key 8 lies in bucket 1 and key 64 in bucket 0
// of 8 buckets, in buckets 1 and 8 of the default 128).
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using TableIteration = orvel::test::VynTextRun;

TEST_F(TableIteration, ACountSetsTheBucketsInBodiesAndAtTopLevel)
{
    const std::string fill = "t[8] = 8; t[64] = 64; for (v in t) { printf(\"%d \", v); } printf(\"\\n\");";
    expect_output({
        {"Int[Int] t = new Int[Int](8); " + fill, "64 8 \n"},
        {"Int[Int] t = new Int[Int]; " + fill, "8 64 \n"},
        {"Int[Int] t = new Int[Int](100); " + fill, "8 64 \n"},
        {"void f() { Int[Int] t = new Int[Int](8); " + fill + " } f();", "64 8 \n"},
        {"void f() { Int[Int] t = new Int[Int]; " + fill + " } f();", "8 64 \n"},
        {"void f(Int n) { Int[String] t = new Int[String](n); t[\"a\"] = 1; printf(\"%d\\n\", t[\"a\"]); } f(3);", "1\n"},
    });
}

// A table filled far past its buckets finds every key (the buckets grow).
TEST_F(TableIteration, AFilledTableFindsEveryKey)
{
    expect_output({
        {"void f() { Int[String] t = new Int[String](8); for (Int i = 0; i < 3000; i++) { t[str_printf(\"k%d\", i)] = i; }"
         " Int bad = 0; for (Int i = 0; i < 3000; i++) { if (t[str_printf(\"k%d\", i)] != i) { bad++; } }"
         " Int n = 0; for (v in t) { n++; } printf(\"%d %d %d\\n\", bad, n, t.size()); } f();",
         "0 3000 3000\n"},
    });
}

}  // namespace
