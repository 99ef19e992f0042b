// Elements of dynamic arrays and Strings addressed by the compiled code itself while the array is
// the one the element words met last, by the element word otherwise: the same values, growth
// and reports either way, in checked and release code, in bodies and at top level.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using DynamicElements = orvel::test::VynTextRun;

const std::string kWidths =
    "void f() { Int32[] a = {0}; UInt8[] b = {1}; Int16[] w = {2}; Double[] d = {2.5}; Int64[] q = {5L};"
    " for (Int i = 0; i < 100; i++) { a[i] = i; b[i] = (UInt8)(i * 3); w[i] = (Int16)(-i); d[i] = i * 0.5; q[i] = (Int64)i; }"
    " Int s = 0; Double t = 0;"
    " for (Int i = 0; i < 100; i++) { s += a[i] + b[i] + w[i] + q[i]; t += d[i]; a[i] += 1; }"
    " printf(\"%d %g %d %d %d\\n\", s, t, a[5], a.size(), b[99]);"
    " String x = \"hello\"; Int n = 0; for (Int i = 0; i < x.size(); i++) { n += x[i]; } printf(\"%d %d\\n\", n, x[4]); } f();";

TEST_F(DynamicElements, EveryWidthReadsAndWritesAsBefore)
{
    expect_output({
        {kWidths, "16216 2475 6 100 41\n532 111\n"},
        {"#pragma release(on)\n" + kWidths, "16216 2475 6 100 41\n532 111\n"},
        // Two arrays in turn: the one met last changes at every access.
        {"void f() { Int32[] a = {1, 2, 3}; Int32[] b = {10, 20, 30}; Int s = 0;"
         " for (Int i = 0; i < 3; i++) { s += a[i] * b[i]; a[i] = b[i]; } printf(\"%d %d %d\\n\", s, a[2], b[0]); } f();",
         "140 30 10\n"},
        // A write past the count grows the array; the grown storage is addressed after it.
        {"void f() { Int32[] a = {7}; a[40] = 3; printf(\"%d %d %d\\n\", a.size(), a[40], a[0]); } f();", "41 3 7\n"},
        {"String t = \"xy\"; printf(\"%d %d\\n\", t[0], t[1]);", "120 121\n"},
    });
}

TEST_F(DynamicElements, RefusedIndexesAndNullArraysAreReported)
{
    expect_report({
        {"void f() { Int32[] a = {1}; printf(\"%d\\n\", a[-1]); } f();", "array index (-1) is negative"},
        {"#pragma release(on)\nvoid f() { Int32[] a = {1}; printf(\"%d\\n\", a[-1]); } f();", "array index (-1) is negative"},
        {"void f() { Int32[] a; printf(\"%d\\n\", a[0]); } f();", "NULL pointer"},
        {"void f() { String s; printf(\"%d\\n\", s[0]); } f();", "NULL pointer"},
    });
}

}  // namespace
