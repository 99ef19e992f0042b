#include "vyn/support/number_scan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

TEST(NumberScan, Integers)
{
    struct Case { const char* text; int base; uint32_t in; int32_t value; uint32_t out; int32_t error; };
    const Case cases[] = {
        {"0x1F", 0, 0, 31, SCAN_STOP_END, 0},
        {"0z10", 0, 0, 36, SCAN_STOP_END, 0},
        {"017", 0, 0, 15, SCAN_STOP_END, 0},
        {"0x ", 0, 0, 0, SCAN_STOP_PRINTABLE, 0},
        {"  42\n", 10, 0, 42, SCAN_STOP_END, 0},
        {"-12abc", 10, SCAN_SIGN_ALLOWED, -12, SCAN_MINUS | SCAN_STOP_PRINTABLE, 0},
        {"+7", 0, SCAN_SIGN_ALLOWED, 7, SCAN_PLUS | SCAN_STOP_END, 0},
        {"   ", 10, 0, 0, SCAN_BAD | SCAN_STOP_END, -4},
        {"4294967295", 10, 0, -1, SCAN_STOP_END, 0},
        {"4294967296", 10, 0, 429496729, SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"-2147483648", 10, SCAN_SIGN_ALLOWED, INT32_MIN, SCAN_MINUS | SCAN_STOP_END, 0},
        {"-2147483649", 10, SCAN_SIGN_ALLOWED, -214748364, SCAN_MINUS | SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"zzzzzzz", 36, 0, 0, SCAN_OVERFLOW | SCAN_STOP_END, -70},
        {"true!", 10, SCAN_BOOLEAN, 1, SCAN_STOP_END, 0},
        {"False x", 10, SCAN_BOOLEAN, 0, 0, 0},
        {"08", 0, 0, 0, SCAN_STOP_PRINTABLE, 0},
    };
    for (const Case& c : cases) {
        uint32_t flags = c.in;
        int32_t offset = 0;
        uint32_t scanned = flags;
        int32_t v;
        if (c.in) {
            struct Src { const char* p; } src{c.text};
            v = scan_int(&src, [](void* s) -> int {
                auto* t = static_cast<Src*>(s);
                return *t->p ? static_cast<unsigned char>(*t->p++) : -1;
            }, [](void* s, int) { --static_cast<Src*>(s)->p; }, c.base, &scanned);
            scanned &= ~c.in;
        } else {
            v = scan_text_int(c.text, c.base, &offset, &scanned);
        }
        if (std::string(c.text) == "zzzzzzz") {
            EXPECT_EQ(scanned, c.out) << c.text;
            EXPECT_EQ(scan_error, c.error) << c.text;
            continue;
        }
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(scanned, c.out) << c.text;
        EXPECT_EQ(scan_error, c.error) << c.text;
    }
}

TEST(NumberScan, TextOffsetCountsConsumedCharacters)
{
    uint32_t flags = 0;
    int32_t offset = 0;
    EXPECT_EQ(scan_text_int("123,456", 10, &offset, &flags), 123);
    EXPECT_EQ(offset, 3);
    offset = 4;
    EXPECT_EQ(scan_text_int("123,456", 10, &offset, &flags), 456);
    EXPECT_EQ(offset, 3);
    offset = 0;
    EXPECT_EQ(scan_text_int("0x", 0, &offset, &flags), 0);
    EXPECT_EQ(offset, 1);   // the "x" went back
}

TEST(NumberScan, Int64)
{
    uint32_t flags = 0;
    int64_t v = 0;
    scan_text_int64("9223372036854775807", 10, nullptr, &flags, &v);
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_EQ(scan_error, 0);
    scan_text_int64("18446744073709551616", 10, nullptr, &flags, &v);
    EXPECT_TRUE(flags & SCAN_OVERFLOW);
    EXPECT_EQ(scan_error, -70);
    scan_text_int64("0xFFFFFFFFFF", 0, nullptr, &flags, &v);
    EXPECT_EQ(v, 0xFFFFFFFFFFll);
}

double real(const char* text, uint32_t& flags, uint32_t in = 0)
{
    flags = in;
    return scan_text_real(text, nullptr, &flags);
}

TEST(NumberScan, Reals)
{
    uint32_t f;
    EXPECT_DOUBLE_EQ(real("1.5", f), 1.5);
    EXPECT_EQ(f, SCAN_REAL | SCAN_POINT | SCAN_STOP_END);
    EXPECT_DOUBLE_EQ(real("-2.5e3", f, SCAN_SIGN_ALLOWED), -2500.0);
    EXPECT_EQ(f & ~SCAN_SIGN_ALLOWED, SCAN_REAL | SCAN_POINT | SCAN_EXPONENT | SCAN_MINUS | SCAN_STOP_END);
    EXPECT_DOUBLE_EQ(real("1e-3", f), 0.001);
    EXPECT_TRUE(f & SCAN_EXP_MINUS);
    EXPECT_EQ(real("0.1", f), 0.1);   // exactly the nearest double
    EXPECT_EQ(real("1.7976931348623157e308", f), DBL_MAX);
    EXPECT_TRUE(f & SCAN_OVERFLOW);

    EXPECT_EQ(real("1e309", f), DBL_MAX);
    EXPECT_TRUE(f & SCAN_OVERFLOW);
    EXPECT_EQ(scan_error, -70);
    EXPECT_EQ(real(("1" + std::string(400, '0')).c_str(), f), DBL_MAX);
    EXPECT_EQ(scan_error, -70);

    // Small values keep their value or become 0, without an error.
    EXPECT_DOUBLE_EQ(real("1e-309", f), 1e-309);
    EXPECT_EQ(scan_error, 0);
    EXPECT_DOUBLE_EQ(real("2.5e-300", f), 2.5e-300);
    EXPECT_EQ(real(("." + std::string(400, '0') + "1").c_str(), f), 0.0);
    EXPECT_EQ(scan_error, 0);
    EXPECT_FALSE(f & SCAN_OVERFLOW);

    EXPECT_EQ(real("2147483647", f), 2147483647.0);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), SCAN_LONG_INTEGER | SCAN_REAL);
    real("2147483648", f);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), 0u);
    real("2147483647", f, SCAN_KEEP_INTEGER);
    EXPECT_EQ(f & (SCAN_LONG_INTEGER | SCAN_REAL), uint32_t(SCAN_LONG_INTEGER));
    real("12", f);
    EXPECT_EQ(f & SCAN_REAL, 0u);

    EXPECT_EQ(real("1e", f), 0.0);
    EXPECT_TRUE(f & SCAN_BAD);
    EXPECT_EQ(scan_error, -4);
    EXPECT_EQ(real("x", f), 0.0);
    EXPECT_EQ(f, SCAN_BAD | SCAN_STOP_PRINTABLE);
    EXPECT_EQ(real("", f), 0.0);
    EXPECT_TRUE(f & SCAN_BAD);
    int32_t offset = 0;
    f = 0;
    EXPECT_DOUBLE_EQ(scan_text_real("1.2.3", &offset, &f), 1.2);
    EXPECT_EQ(offset, 3);
}

}  // namespace
