/*
 * Checks the formatter's text, counts and bounds, together with tab expansion and case-mapped
 * copies. Expected strings are spelled out because they differ in places from the host's printf,
 * for instance in three-digit exponents. Filler bytes and returned pointers show where writing
 * stopped, which the text alone would not reveal.
 */
#include "vyn/support/rx_context.h"
#include "vyn/support/vyn_print.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string real(const char* format, double x)
{
    char buf[600];
    vyn_snprintf(buf, sizeof buf, format, x);
    return buf;
}

TEST(VynPrint, RealConversionsOfTheOriginalPlatform)
{
    // %g turns to exponent form below 0.0001, and '#' keeps the trailing zeros. Ties round away
    // from zero, so 2.5 gives "3" under "%.0f". Zero padding goes after the sign, and the letter
    // case of NAN follows the conversion.
    struct Case { const char* format; double x; const char* text; };
    const Case cases[] = {
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-005"},
        {"%g", 1e10, "1e+010"},
        {"%#g", 1e10, "1.000000e+010"},
        {"%g", 0.000025, "2.5e-005"},
        {"%g", 0.0, "0"},
        {"%g", 123.456, "123.456"},
        {"%G", 1e-20, "1E-020"},
        {"%e", 0.0, "0.000000e+000"},
        {"%e", 1500.0, "1.500000e+003"},
        {"%.2e", -9.996, "-1.00e+001"},
        {"%f", 1.5, "1.500000"},
        {"%.0f", 2.5, "3"},
        {"%#.0f", 2.0, "2."},
        {"%.3f", 0.0005, "0.001"},
        {"%f", 0.05, "0.050000"},
        {"%f", 9.9999996, "10.000000"},
        {"%+f", 1.0, "+1.000000"},
        {"% f", 1.0, " 1.000000"},
        {"%08.2f", -3.14159, "-0003.14"},
        {"%.1f", 1e30, "1000000000000000000000000000000.0"},
        {"%E", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {"%f", -std::numeric_limits<double>::infinity(), "-inf"},
        {"%e", std::numeric_limits<double>::denorm_min(), "subn"},
        {"%e", DBL_MAX, "1.797693e+308"},
    };
    for (const Case& c : cases) EXPECT_EQ(real(c.format, c.x), c.text) << c.format << " " << c.x;
    // A signalling NaN passed as its bits: the x87 would quieten it on the way as a double.
    char buf[16];
    // The 64-bit integer fills the same argument space as a double, so %g sees the pattern
    // unchanged.
    vyn_snprintf(buf, sizeof buf, "%g", 0x7FF0000000000001ull);
    EXPECT_STREQ(buf, "nans");
}

TEST(VynPrint, SinglePrecisionTakesFourBytes)
{
    float f = 2.5f;
    uint32_t bits;
    // A float passed through varargs would be promoted to a double, so its bits travel as an
    // integer. The final %d shows that each real took exactly four bytes; otherwise 7 would not be
    // found.
    std::memcpy(&bits, &f, sizeof bits);
    char buf[64];
    vyn_snprintf(buf, sizeof buf, "%r|%lf|%d", bits, bits, 7);
    EXPECT_STREQ(buf, "2.500000|2.500000|7");
}

TEST(VynPrint, SnprintfBoundsAndCounts)
{
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    // Size 5 stores four characters and the terminator, while the result counts all eight.
    EXPECT_EQ(vyn_snprintf(buf, 5, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'X');
    EXPECT_EQ(vyn_snprintf(nullptr, 0, "%d", 12345), 5);
    // With size 0 not even a terminator is written, so the earlier 'a' survives.
    EXPECT_EQ(vyn_snprintf(buf, 0, "%d", 12345), 5);
    EXPECT_EQ(buf[0], 'a');
}

TEST(VynPrint, SprintfChainsAndNeverRunsPastTheSharedBuffer)
{
    char buf[64];
    // The result points at the terminator, so passing it on appends the next piece.
    char* p = vyn_sprintf(buf, "extern ");
    p = vyn_sprintf(p, "%s", "virtual ");
    p = vyn_sprintf(p, "f(%d)", 2);
    EXPECT_STREQ(buf, "extern virtual f(2)");
    EXPECT_EQ(p, buf + std::strlen(buf));

    std::string big(300, 'y');
    // A null destination selects the shared message buffer. The second call gets a pointer into it
    // and must still stop at its last byte.
    char* shared = vyn_sprintf(nullptr, "%s", big.c_str());
    shared = vyn_sprintf(shared, "%s", big.c_str());
    EXPECT_EQ(shared, rx_message_buffer() + RX_MESSAGE_BUFFER_SIZE - 1);
    EXPECT_EQ(std::strlen(rx_message_buffer()), size_t(RX_MESSAGE_BUFFER_SIZE - 1));
}

TEST(VynPrint, ExpandTabs)
{
    char buf[64];
    // 'a' fills column 0, the tab pads to column 8 and 'b' lands there, so the end is buf + 9.
    EXPECT_EQ(expand_tabs(buf, "a\tb", 8, sizeof buf), buf + 9);
    EXPECT_STREQ(buf, "a       b");
    std::strcpy(buf, "\tx\ty");
    // Expands in place although the text grows from four characters to nine, so unread input must
    // not be overwritten.
    expand_tabs(buf, buf, 4, sizeof buf);
    EXPECT_STREQ(buf, "    x   y");
    expand_tabs(buf, "ab\tcd", 8, 6);   // the tab's blanks would reach the limit
    EXPECT_STREQ(buf, "ab");
    expand_tabs(buf, "abcdefgh", 8, 4);
    EXPECT_STREQ(buf, "abc");
}

TEST(VynPrint, CaseMappedCopies)
{
    char buf[16];
    // Both lower-case ranges map to one upper-case run, so the way back must choose its distance
    // by range: 0x80 to 0xA0, but 0x90 to 0xE0.
    EXPECT_STREQ(str_copy_upper(buf, "ab\xA0\xE0z"), "AB\x80\x90Z");
    EXPECT_STREQ(str_copy_lower(buf, "AB\x80\x90Z"), "ab\xA0\xE0z");
}

}  // namespace
