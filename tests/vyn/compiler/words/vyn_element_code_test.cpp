// The compiled element code of fixed-count arrays (globals, locals, parameters): every element
// width read and written at both ends, signed and unsigned loads, element values in loops and
// conditions, and the reports of bad indexes and null arrays through vyn.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynElementCode = orvel::test::VynTextRun;

// Global arrays of each element type, written and read in bodies with the index in a parameter:
// the first and last elements change, the ones between stay 0.
TEST_F(VynElementCode, EveryWidthIsWrittenAndReadAtBothEnds)
{
    const std::string text =
        "UInt8 u8[5]; Int8 i8[5]; UInt16 u16[5]; Int16 i16[5]; Int32 i32[5]; UInt32 u32[5];\n"
        "Int64 i64[5]; UInt64 u64[5]; Double d[5]; Float f[5];\n"
        "void fill(Int32 i, Int32 v) {\n"
        "  u8[i] = UInt8(v); i8[i] = Int8(v); u16[i] = UInt16(v); i16[i] = Int16(v); i32[i] = v; u32[i] = UInt32(v);\n"
        "  i64[i] = Int64(v) * 1000000000; u64[i] = UInt64(v) * 3000000000; d[i] = v * 1.5; f[i] = Float(v) * 0.5; }\n"
        "void show(Int32 i) {\n"
        "  printf(\"%d %d %d %d %d %u \", u8[i], i8[i], u16[i], i16[i], i32[i], u32[i]);\n"
        "  cout << i64[i] << \" \" << u64[i] << \" \" << d[i] << \" \" << f[i] << endl; }\n"
        "fill(0, -3); fill(4, 200); fill(2, 70000); show(0); show(1); show(2); show(3); show(4);";
    expect_output({{text.c_str(),
                    "253 -3 65533 -3 -3 4294967293 -3000000000 18446744064709551616 -4.500000 -1.500000\n"
                    "0 0 0 0 0 0 0 0 0.000000 0.000000\n"
                    "112 112 4464 4464 70000 70000 70000000000000 210000000000000 105000.000000 35000.000000\n"
                    "0 0 0 0 0 0 0 0 0.000000 0.000000\n"
                    "200 -56 200 200 200 200 200000000000 600000000000 300.000000 100.000000\n"}});
}

// Numbers stored into global elements with a local index: every width, both signs, short and
// wide loads of the number; a loop reads them back.
TEST_F(VynElementCode, NumbersAreStoredAtTheirWidth)
{
    expect_output({{
        "UInt8 u8[3]; Int8 i8[3]; UInt16 u16[3]; Int16 i16[3]; Int32 i32[3]; UInt32 u32[3]; Float f[3];\n"
        "void put(Int32 i) { u8[i] = 255; i8[i] = -2; u16[i] = 65535; i16[i] = -1; i32[i] = -100000; u32[i] = 4000000000; f[i] = 1.5; }\n"
        "void zero(Int32 i) { u8[i] = 0; i8[i] = 1; u16[i] = 2; i16[i] = 0; i32[i] = 1; u32[i] = 2; f[i] = 0; }\n"
        "put(0); put(2); zero(1);\n"
        "for (Int32 i = 0; i < 3; i++) { printf(\"%d %d %d %d %d %u \", u8[i], i8[i], u16[i], i16[i], i32[i], u32[i]); cout << f[i] << endl; }\n"
        "zero(2); printf(\"%d %d %d\\n\", u8[2], i16[2], i32[2]);",
        "255 -2 65535 -1 -100000 4000000000 1.500000\n0 1 2 0 1 2 0.000000\n255 -2 65535 -1 -100000 4000000000 1.500000\n0 0 1\n"}});
}

TEST_F(VynElementCode, LocalsParametersAndLoopsSeeTheirElements)
{
    expect_output({
        // Arrays in locals and parameters (the array is on the stack, not in a global's cell).
        {"void f() { UInt16[4] a = new UInt16[4]; Int32 i = 0; a[i] = 65535; i = 3; a[i] = 7; printf(\"%d %d %d\\n\", a[0], a[3], a[1]); } f();",
         "65535 7 0\n"},
        {"Int64 g(Int64[3] a, Int32 i) { a[i] = Int64(i) * 5000000000; return a[i] + a[0]; } Int64[3] t = new Int64[3]; t[0] = 1;"
         " cout << g(t, 2) << \" \" << t[2] << endl;",
         "10000000001 10000000000\n"},
        {"Int8 s[3]; Int16 w[3]; void f(Int32 i) { s[i] = Int8(-100); w[i] = Int16(-30000); } f(0); f(2);"
         " Int32 sum = s[0] + s[2] + w[0] + w[2]; printf(\"%d %d %d\\n\", s[1], w[2], sum);",
         "0 -30000 -59944\n"},
        // Elements as conditions of if and loops, chained stores, compound updates, an index read
        // from another array.
        {"UInt8 f8[5]; Int32 c = 0; void f() { for (Int32 i = 0; i < 5; i++) { if (f8[i]) c++; else f8[i] = 1; } } f(); f();"
         " printf(\"%d %d\\n\", c, f8[4]);",
         "5 1\n"},
        {"UInt8 g8[6]; Int32 n = 0; void f() { for (Int32 i = 0; i < 6; i++) { g8[i] = UInt8(i * 50); } Int32 i = 0;"
         " while (g8[i] < 200) { i++; n += g8[i]; } } f(); printf(\"%d %d\\n\", n, g8[5]);",
         "500 250\n"},
        {"Int32 a[4]; Int32 b[4]; void f() { Int32 x; for (Int32 i = 0; i < 4; i++) { b[i] = 3 - i; x = a[b[i]] = i * 10; }"
         " a[2] += 7; a[1]++; printf(\"%d %d %d %d %d\\n\", a[0], a[1], a[2], a[3], x); } f();",
         "30 21 17 0 30\n"},
        // The sieve: 1899 primes below 16384.
        {"UInt8 flags[8191]; Int32 sieve() { Int32 count = 0; for (Int32 i = 0; i < 8191; i++) { flags[i] = 1; }"
         " for (Int32 i = 0; i < 8191; i++) { if (flags[i]) { Int32 prime = i + i + 3;"
         " for (Int32 k = i + prime; k < 8191; k += prime) { flags[k] = 0; } count++; } } return count; }"
         " printf(\"%d\\n\", sieve());",
         "1899\n"},
        // Outside bodies the same element words run at once.
        {"UInt8 f8[5]; f8[4] = 3; Int32 i = 4; printf(\"%d %d\\n\", f8[i], f8[0]);", "3 0\n"},
        // A 64-bit element fetch leaves no stale value in EAX for the next one.
        {"Int64 g(Int64[] a, Int32 i) { return a[i] + a[0]; } Int64[] t = {1, 2, 10000000000}; cout << g(t, 2) << endl;",
         "10000000001\n"},
        // Without index checks an index in range still reads and writes its element.
        {"#pragma chk_index(off)\nUInt8 f8[5]; void w(Int32 i) { f8[i] = 1; } w(4); printf(\"%d %d\\n\", f8[4], f8[3]);", "1 0\n"},
    });
}

TEST_F(VynElementCode, BadIndexesAndNullArraysAreReported)
{
    expect_report({
        // Globals: stores and fetches, both sides of the range, all widths of index.
        {"UInt8 f8[5]; void w(Int32 i) { f8[i] = 1; } w(4); w(5);", "array index (5) is more then maximum (4)"},
        {"UInt8 f8[5]; Int32 r(Int32 i) { return f8[i]; } r(0); r(-1);", "array index (-1) is negative"},
        {"Int64 g[3]; void w(Int32 i) { g[i] = 7; } w(2); w(3);", "array index (3) is more then maximum (2)"},
        {"Double g[3]; Double r(Int32 i) { return g[i]; } r(2); r(-2147483647);", "array index (-2147483647) is negative"},
        {"Int16 g[3]; Int32 r(Int32 i) { return g[i]; } r(2); r(2147483647);", "array index (2147483647) is more then maximum (2)"},
        // Locals and parameters.
        {"void f() { Int32[3] a = new Int32[3]; Int32 i = 3; a[i] = 1; } f();", "array index (3) is more then maximum (2)"},
        {"Int32 f(UInt16[4] a, Int32 i) { return a[i]; } UInt16[4] b = new UInt16[4]; f(b, 3); f(b, 4);",
         "array index (4) is more then maximum (3)"},
        // Outside bodies.
        {"UInt8 f8[5]; f8[5] = 1;", "array index (5) is more then maximum (4)"},
        {"UInt8 f8[5]; printf(\"%d\\n\", f8[-1]);", "array index (-1) is negative"},
        // Null arrays in a local, a parameter and a global, read and written.
        {"void f(Int32 i) { UInt8[4] n = NULL; n[i] = 2; } f(1);", "NULL pointer"},
        {"Int32 f(Int32[4] a, Int32 i) { return a[i]; } Int32[4] b = NULL; f(b, 0);", "NULL pointer"},
        {"UInt16[4] g = NULL; void f(Int32 i) { g[i] = 3; } f(3);", "NULL pointer"},
        {"Double[2] g = NULL; Double f(Int32 i) { return g[i]; } f(0);", "NULL pointer"},
        {"#pragma chk_index(off)\nUInt8[4] g = NULL; void f(Int32 i) { g[i] = 3; } f(1);", "NULL pointer"},
    });
}

// Arrays in locals and parameters indexed by locals, numbers and values computed from them: the
// array is read from its slot after the index. Each case runs as checked code and as release code.
TEST_F(VynElementCode, FrameArraysWithComputedIndexes)
{
    static const char* const kSwap =
        "Int32 sort() { Int32 n = 6; Int32 a[6]; Int32 x = 7;\n"
        " for (Int32 i = 0; i < n; i++) { x = (x * 13 + 5) % 31; a[i] = x; }\n"
        " for (Int32 i = 0; i < n - 1; i++) { for (Int32 j = 0; j < n - 1 - i; j++) {\n"
        "  if (a[j] > a[j + 1]) { Int32 t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; } } }\n"
        " Int32 s = 0; for (Int32 i = 0; i < n; i++) { s = s * 10 + a[i] % 10; printf(\"%d \", a[i]); } return s; }\n"
        "printf(\"%d\\n\", sort());";
    static const char* const kWidths =
        "void f(Int32 k) { UInt8 b[4]; Int16 h[4]; Int64 q[4]; Double d[4]; Int32 m = 1;\n"
        " b[k + 1] = UInt8(k - 3); h[k * 2] = Int16(-5 - k); q[m + k] = Int64(k) * 3000000000; d[3 - k] = 0.25 * k;\n"
        " d[k + m] += 1.5; printf(\"%d %d \", b[1 + k], h[k + k]); cout << q[k + 1] << \" \" << d[3 - k] << \" \" << d[k + 1] << endl; }\n"
        "f(0); f(1);";
    static const char* const kParameter =
        "Int32 g(Int32[5] a, Int32 i) { a[i + 1] = a[i] * 2; return a[i + 1] + a[4 - i] - a[i << 1]; }\n"
        "Int32[5] t = new Int32[5]; t[0] = 3; t[4] = 100; printf(\"%d %d\\n\", g(t, 0), t[1]);";
    // Numbers and locals stored at every width: the value is the store's operand, never pushed.
    static const char* const kStores =
        "void f(Int32 k) { UInt8 b[4]; Int16 h[4]; Int32 w[4]; UInt8 v8 = 200; Int16 v16 = -300; Int32 v = -70000; Int32 i = 1;\n"
        " b[k] = 255; h[k] = -2; w[k] = 123456789; b[i + k] = v8; h[k + 1] = v16; w[k + 1] = v; w[i] = i; w[0] = k;\n"
        " printf(\"%d %d %d %d %d %d %d %d|\", b[k], h[k], w[k], b[k + 1], h[k + 1], w[k + 1], w[1], w[0]); }\n"
        "f(2); f(0);";
    const std::string swap_out = "2 3 4 13 19 26 234396\n";
    const std::string widths_out = "253 -5 0 0.000000 1.500000\n254 -6 3000000000 1.750000 1.750000\n";
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        std::string m(mode);
        expect_output({{(m + kSwap).c_str(), swap_out.c_str()},
                       {(m + kWidths).c_str(), widths_out.c_str()},
                       {(m + kParameter).c_str(), "103 0\n"},
                       {(m + kStores).c_str(), "255 -2 123456789 200 -300 -70000 1 2|255 -2 0 200 -300 1 1 0|"}});
    }
    // The errors are those of the stack form: the index computed, the array read from its slot.
    expect_report({
        {"void f() { Int32 a[3]; Int32 j = 2; a[j + 1] = 1; } f();", "array index (3) is more then maximum (2)"},
        {"Int32 f(Int32 j) { Int16 a[3]; return a[j - 1]; } f(1); f(0);", "array index (-1) is negative"},
        {"Int32 f(UInt16[4] a, Int32 i) { return a[i * 2]; } UInt16[4] b = new UInt16[4]; f(b, 1); f(b, 2);",
         "array index (4) is more then maximum (3)"},
        {"void f(Int32 i) { UInt8[4] n = NULL; n[i + 1] = 2; } f(1);", "NULL pointer"},
        {"void f(Int32 j) { Int16 a[3]; Int16 v = 9; a[j + 1] = v; } f(1); f(2);", "array index (3) is more then maximum (2)"},
        {"void f(Int32 j) { UInt8[3] a = NULL; UInt8 v = 1; a[j] = v; } f(0);", "NULL pointer"},
        {"Double f(Double[2] a, Int32 i) { return a[i - 1]; } f(NULL, 1);", "NULL pointer"},
        {"#pragma release(on)\nvoid f(Int32 i) { Int32[4] n = NULL; n[i + 1] = 2; } f(1);", "NULL pointer"},
    });
}

// A frame array tested once in straight code is not tested against null again there: the index is
// still compared, and a store into its slot, another array or a label brings the full test back.
TEST_F(VynElementCode, FrameArraysTestedOnceInStraightCode)
{
    expect_output({
        {"void f(Int32 j) { Int32 a[3]; a[0] = 5; a[2] = 1; printf(\"%d \", a[j] + a[j + 1] * 2); } f(0); f(1); printf(\"\\n\");",
         "5 2 \n"},
        {"Int32 f(Int32[3] a, Int32 j) { Int32 s = a[j]; if (s > 0) { Int32 t = a[j + 1]; a[j + 2] = t; } return s; }"
         " Int32[3] b = new Int32[3]; b[0] = 1; b[1] = 7; Int32 r = f(b, 0); printf(\"%d %d\\n\", r, b[2]);",
         "1 7\n"},
    });
    expect_report({
        {"void f(Int32 j) { Int32 a[3]; a[0] = 5; Int32 x = a[j] + a[j + 1]; } f(1); f(2);", "array index (3) is more then maximum (2)"},
        {"Int32 f(Int32[3] a, Int32 j) { Int32 s = a[j]; if (s > 0) { Int32 t = a[j + 1]; a[j + 2] = t; } return s; }"
         " Int32[3] b = new Int32[3]; b[0] = 1; b[1] = 7; f(b, 0); f(b, 1);",
         "array index (3) is more then maximum (2)"},
        {"void f(Int32 j) { Int32[3] a = new Int32[3]; a[j] = 1; a = NULL; a[j] = 2; } f(1);", "NULL pointer"},
        {"#pragma release(on)\nvoid f(Int32 j) { Int32[3] a = new Int32[3]; a[j] = 1; a = NULL; a[j] = 2; } f(1);", "NULL pointer"},
        {"void f(Int32 j) { Int32[3] a = new Int32[3]; Int32[3] b = NULL; a[j] = 1; b[j] = 3; } f(1);", "NULL pointer"},
        {"void f(Int32 j) { Int32[3] a = new Int32[3]; a[j] = 1; while (j < 3) { a[j] = 2; a = NULL; j++; } } f(1);", "NULL pointer"},
    });
}

// A frame array's element code leaves the array in ECX on both ways (the refused one puts it back
// when an index error returns), and the next element of that array in straight code reads it from
// there: anything in between that writes ECX (another array, a division or shift, a call) or the
// slot brings the load back. Each case runs as checked code and as release code.
TEST_F(VynElementCode, FrameArraysKeptInEcxInStraightCode)
{
    static const struct {
        const char* text;
        const char* out;
    } kCases[] = {
        {"Int32 f(Int32 j) { Int32 a[4]; Int32 b[4]; a[j] = 3; b[j] = 40; a[j + 1] = 5; b[j + 1] = 600;\n"
         " return a[j] + b[j] + a[j + 1] + b[j + 1]; } printf(\"%d\\n\", f(1));",
         "648\n"},
        {"Int32 g[4]; Int32 f(Int32 j) { Int32 a[4]; a[j] = 7; g[j] = 100; a[j + 1] = g[j] + a[j]; return a[j + 1] * 10 + a[j]; }\n"
         "printf(\"%d\\n\", f(2));",
         "1077\n"},
        {"Int32 f(Int32 j, Int32 k) { Int32 a[4]; a[j] = 9; a[j + 1] = a[j] % 4 + (a[j] << k) + a[j] / 2; return a[j + 1]; }\n"
         "printf(\"%d\\n\", f(1, 3));",
         "77\n"},
        {"Int32 h(Int32 x) { Int32 c[2]; c[1] = x; return c[1] + 1; }\n"
         "Int32 f(Int32[3] a, Int32 j) { a[j] = 4; return a[j] + h(a[j]) + a[j + 1]; }\n"
         "Int32[3] t = new Int32[3]; t[2] = 20; printf(\"%d\\n\", f(t, 1));",
         "29\n"},
        {"Int32 f(Int32 j) { Int32[3] a = new Int32[3]; Int32[3] b = new Int32[3]; a[j] = 1; b[j] = 2; a = b; return a[j] * 10 + b[j]; }\n"
         "printf(\"%d\\n\", f(2));",
         "22\n"},
        {"UInt8 f(Int32 j) { UInt8 a[5]; Int16 w[5]; a[j] = 200; w[j] = Int16(-2); a[j + 1] = UInt8(a[j] + 1); w[j + 1] = Int16(w[j] - 1);\n"
         " return UInt8(a[j + 1] + w[j + 1]); } printf(\"%d\\n\", f(3));",
         "198\n"},
    };
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        for (const auto& c : kCases) {
            std::string text = std::string(mode) + c.text;
            expect_output({{text.c_str(), c.out}});
        }
    }
    // An index refused while the checked word does not report (its flag off since) gives the same
    // element as the stack form (whatever lies past the end, read twice); the array is back in ECX
    // for the elements after it.
    expect_output({{"Int32 f(Int32[3] a, Int32 j) { Int32 x = a[j] + a[j - 3] * 1000; return a[j - 2] + x - a[j]; }\n"
                    "Int32[3] t = new Int32[3]; t[0] = 5; t[1] = 6;\n"
                    "#pragma chk_index(off)\nInt32 z[1]; z[0] = 0; printf(\"%d\\n\", f(t, 3));",
                    "5006\n"}});
    expect_report({
        {"Int32 f(Int32 j) { Int32 a[4]; Int32 b[2]; a[j] = 1; b[0] = 2; return a[j + 1]; } f(2); f(3);",
         "array index (4) is more then maximum (3)"},
        {"Int32 f(Int32 j) { Int32[3] a = new Int32[3]; Int32[3] b = NULL; a[j] = 1; a = b; return a[j]; } f(0);", "NULL pointer"},
    });
}

// An element value the next element's code would leave pushed under it (a compare's other operand,
// a store's value, an operand of + - * & | ^) is held in EDX instead where that code leaves EDX
// alone; where it does not (a division) the value stays pushed. Each case runs as checked code and
// as release code.
TEST_F(VynElementCode, ElementValuesHeldInEdxOverTheNextElement)
{
    static const struct {
        const char* text;
        const char* out;
    } kCases[] = {
        // Every compare of two elements of one array, signed.
        {"Int32 f(Int32 j) { Int32 a[4]; a[0] = 3; a[1] = 5; a[2] = 5; a[3] = -1; Int32 r = 0;\n"
         " if (a[j] < a[j + 1]) r += 1; if (a[j] <= a[j + 1]) r += 2; if (a[j] == a[j + 1]) r += 4;\n"
         " if (a[j] != a[j + 1]) r += 8; if (a[j] > a[j + 1]) r += 16; if (a[j] >= a[j + 1]) r += 32; return r; }\n"
         "printf(\"%d %d %d\\n\", f(0), f(1), f(2));",
         "11 38 56\n"},
        // Unsigned and narrow elements compare as their type.
        {"Int32 f(Int32 j) { UInt32 u[2]; UInt8 b[2]; Int16 h[2]; u[0] = 4000000000; u[1] = 1; b[0] = 200; b[1] = 7;\n"
         " h[0] = Int16(-3); h[1] = 2; Int32 r = 0; if (u[j] > u[j + 1]) r += 1; if (b[j] > b[j + 1]) r += 2; if (h[j] < h[j + 1]) r += 4;\n"
         " return r; } printf(\"%d\\n\", f(0));",
         "7\n"},
        // Elements stored from elements of the same array: a rotation, and a while loop's test.
        {"Int32 f(Int32 j) { Int32 a[5]; for (Int32 i = 0; i < 5; i++) { a[i] = i * 11; }\n"
         " Int32 t = a[j]; a[j] = a[j + 1]; a[j + 1] = a[j + 2]; a[j + 2] = t; Int32 k = 0; while (a[k] < a[k + 1]) { k++; }\n"
         " return a[0] * 10000 + a[1] * 100 + a[2] + k * 1000000; } printf(\"%d\\n\", f(0));",
         "1112200\n"},
        // Two element values under + - * & | ^, of frame and global arrays (a product summed in a loop).
        {"Int32 g[4]; Int32 h[4];\n"
         "void f(Int32 j) { Int32 a[4]; for (Int32 i = 0; i < 4; i++) { a[i] = i * 7 + 3; g[i] = 100 - i; h[i] = i + 1; }\n"
         " Int32 s = 0; for (Int32 k = 0; k < 3; k++) { s += g[k] * h[k + 1]; }\n"
         " printf(\"%d %d %d %d %d %d %d %d\\n\", s, a[j] + a[j + 1], a[j] - a[j + 1], a[j] * a[j + 1], a[j] & a[j + 1],\n"
         "  a[j] | a[j + 1], a[j] ^ a[j + 1], g[j] - h[j] * a[j]); } f(1);",
         "889 27 -7 170 0 27 27 79\n"},
        // The held element fetched into EDX itself where the next code begins by loading EAX (a
        // local, or a number as the index): bytes, signed halves and words, compared and stored.
        {"Int32 f(Int32 j) { UInt8 b[4]; Int16 h[4]; Int32 a[4]; b[0] = 250; b[3] = 9; h[0] = Int16(-7); h[2] = 5; a[1] = -4; a[2] = 8;\n"
         " Int32 r = 0; if (b[j] > b[3]) r += 1; if (h[j] < h[2]) r += 2; if (a[1] < a[j + 2]) r += 4; if (a[j + 2] < a[1]) r += 8;\n"
         " b[j + 1] = b[0]; h[3] = h[j]; a[j + 3] = a[1];\n"
         " return r * 1000000 + b[1] * 1000 + h[3] * 10 + a[3]; } printf(\"%d\\n\", f(0));",
         "7249926\n"},
        // Another array's element next (a frame's, a global's, a global's store), and code that
        // writes EDX (a division, a remainder), where the value stays pushed.
        {"Int32 g[3]; Int32 f(Int32 j) { Int32 a[3]; Int32 b[3]; a[j] = 9; b[j] = 4; g[j] = 6; Int32 r = 0;\n"
         " if (a[j] > b[j]) r += 1; if (a[j] > a[j] / 3) r += 2; if (g[j] < a[j]) r += 4; b[j + 1] = a[j] % 5; g[j + 1] = a[j];\n"
         " return r * 100 + b[j + 1] * 10 + g[j + 1]; } printf(\"%d\\n\", f(1));",
         "749\n"},
    };
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        for (const auto& c : kCases) {
            std::string text = std::string(mode) + c.text;
            expect_output({{text.c_str(), c.out}});
        }
    }
    // An index refused while the checked word does not report (its flag off since) returns through
    // the refused way: the other operand, held in EDX, is still there (INT_MIN and INT_MAX bound
    // whatever lies past the end).
    expect_output({{"Int32 f(Int32[3] a, Int32 j) { Int32 r = 0; if (a[j] >= a[j - 1]) r += 1; if (a[j] <= a[j - 2]) r += 10; return r; }\n"
                    "Int32[3] t = new Int32[3]; t[1] = 2147483647; t[2] = -2147483648;\n"
                    "#pragma chk_index(off)\nInt32 z[1]; z[0] = 0; printf(\"%d\\n\", f(t, 3));",
                    "11\n"},
                   // What lies past the end cancels out: t[2] is left.
                   {"Int32 f(Int32[3] a, Int32 j) { return (a[j] ^ a[j - 1]) ^ a[j]; }\n"
                    "Int32[3] t = new Int32[3]; t[2] = 12345;\n"
                    "#pragma chk_index(off)\nInt32 z[1]; z[0] = 0; printf(\"%d\\n\", f(t, 3));",
                    "12345\n"}});
    expect_report({
        {"void f(Int32 j) { Int32 a[3]; if (a[j] > a[j - 1]) a[0] = 1; } f(2); f(3);", "array index (3) is more then maximum (2)"},
        {"void f(Int32 j) { Int32 a[3]; if (a[j] > a[j + 1]) a[0] = 1; } f(1); f(2);", "array index (3) is more then maximum (2)"},
        {"void f(Int32 j) { Int32 a[3]; a[j] = a[j - 1]; } f(2); f(3);", "array index (3) is more then maximum (2)"},
        {"void f(Int32 j) { Int32 a[3]; a[j - 1] = a[j]; } f(1); f(0);", "array index (-1) is negative"},
        {"void f(Int32 j) { UInt8 b[4]; if (b[j] > b[3]) b[0] = 1; } f(3); f(4);", "array index (4) is more then maximum (3)"},
        {"void f(Int32 j) { Int16 h[4]; h[2] = h[j]; } f(0); f(-1);", "array index (-1) is negative"},
        {"void f(Int32 j) { Int32 a[4]; a[j] = a[1]; } f(3); f(4);", "array index (4) is more then maximum (3)"},
        {"#pragma chk_index(off)\nInt32 f(Int32[3] a, Int32[3] b, Int32 j) { if (a[j] > b[j]) return 1; return 0; }\n"
         "Int32[3] t = new Int32[3]; f(t, t, 0); f(NULL, t, 0);",
         "NULL pointer"},
        {"#pragma release(on)\nvoid f(Int32[3] a, Int32[3] b, Int32 j) { a[j] = b[j]; } Int32[3] t = new Int32[3]; f(t, t, 1); f(NULL, t, 1);",
         "NULL pointer"},
    });
}

// Global arrays indexed by values computed from locals and globals: the array is read from its
// cell after the index, never pushed; a matrix product and the stores of every width. Each case
// runs as checked code and as release code; the errors are those of the stack form.
TEST_F(VynElementCode, GlobalArraysReadFromTheirCellAfterTheIndex)
{
    static const struct {
        const char* text;
        const char* out;
    } kCases[] = {
        {"Int32 a[9]; Int32 b[9]; Int32 c[9]; Int32 n = 3;\n"
         "Int32 mm() { for (Int32 i = 0; i < n; i++) { for (Int32 j = 0; j < n; j++) { a[i * n + j] = i + j; b[i * n + j] = i - j; } }\n"
         " for (Int32 i = 0; i < n; i++) { for (Int32 j = 0; j < n; j++) { Int32 s = 0;\n"
         "  for (Int32 k = 0; k < n; k++) { s += a[i * n + k] * b[k * n + j]; } c[i * n + j] = s; } }\n"
         " Int32 sum = 0; for (Int32 i = 0; i < n * n; i++) { sum = sum * 3 + c[i]; } return sum; }\n"
         "Int32 r = mm(); printf(\"%d %d %d\\n\", r, c[0], c[8]);",
         "38546 5 -7\n"},
        {"UInt8 u[4]; Int16 h[4]; Int64 q[4]; Double d[4]; Int32 g = 1;\n"
         "void f(Int32 k) { u[k + g] = UInt8(k + 250); h[k * 2] = Int16(-k); q[g + k] = Int64(k) * 3000000000; d[3 - k] = 0.5 * k;\n"
         " d[k + g] += 2.0; printf(\"%d %d \", u[g + k], h[k + k]); cout << q[k + 1] << \" \" << d[3 - k] << \" \" << d[k + 1] << endl; }\n"
         "f(0); f(1);",
         "250 0 0 0.000000 2.000000\n251 -1 3000000000 2.500000 2.500000\n"},
    };
    for (const char* mode : {"", "#pragma release(on)\n"}) {
        SCOPED_TRACE(mode);
        for (const auto& c : kCases) {
            std::string text = std::string(mode) + c.text;
            expect_output({{text.c_str(), c.out}});
        }
    }
    expect_report({
        {"Int32 a[4]; Int32 g = 2; Int32 f(Int32 j) { return a[j + g]; } f(1); f(2);", "array index (4) is more then maximum (3)"},
        {"Int16 a[4]; void f(Int32 j) { a[j - 1] = 1; } f(1); f(0);", "array index (-1) is negative"},
        {"Int32[4] a = NULL; Int32 f(Int32 j) { return a[j + 1]; } f(0);", "NULL pointer"},
        {"#pragma release(on)\nInt32[4] a = NULL; void f(Int32 j) { a[j * 2] = 3; } f(1);", "NULL pointer"},
    });
}

// A fixed-count array in a frame slot, read in nested for loops, is not tested against null there
// when only its declaration writes the slot: arrays declared in the function and in a loop's body,
// stores, continue, break, a call given the array. A store into the slot (NULL, another array) in
// the body or after the inner loop, or one a goto back can reach, keeps the test, and so does a
// parameter (no declaration writes it); an index out of range is reported as ever.
TEST_F(VynElementCode, FrameArraysInForLoopsTestedWhileTheirSlotMayChange)
{
    expect_output({
        {"Int32 g(Int32[4] p) { p[0] = p[0] + 1; p = NULL; return 2; }\n"
         "void f() { Int32 a[4]; Int32 b[4]; Int32 s = 0; Int32 c = 0;\n"
         " for (Int32 i = 0; i < 3; i++) { Int32 d[2];\n"
         "  for (Int32 j = 0; j < 4; j++) { a[j] = a[j] + j + i; if (j == 3) continue; b[j] = a[j] * 2; d[j % 2] = d[j % 2] + 1;\n"
         "   if (i == 2 && j == 2) break; c += g(b); }\n"
         "  for (Int32 j = 0; j < 2; j++) { s += d[j]; } }\n"
         " for (Int32 j = 0; j < 4; j++) { s = s * 10 + a[j] % 10; }\n"
         " printf(\"%d %d %d %d\\n\", s, b[0], b[2], c); } f();",
         "93697 8 18 16\n"},
        {"void f() { Int32 a[3]; Int32 b[3]; Int32 s = 0; b[0] = 10; b[1] = 20; b[2] = 30;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j] + j; } a = b; }\n"
         " printf(\"%d\\n\", s); } f();",
         "66\n"},
    });
    expect_report({
        {"void f() { Int32 a[3]; Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j]; } a = NULL; } } f();",
         "NULL pointer"},
        {"void f() { Int32 a[3]; Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j]; if (j == 1) a = NULL; } } } f();",
         "NULL pointer"},
        {"void f() { Int32 a[3]; Int32[3] b = NULL; Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j]; } a = b; } } f();",
         "NULL pointer"},
        {"void f() { Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { Int32 a[3]; for (Int32 j = 0; j < 3; j++) { s += a[j]; } a = NULL; a[0] = 1; } } f();",
         "NULL pointer"},
        {"void f() { Int32 a[3]; Int32 k = 0; Int32 s = 0;\n"
         "again:\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j]; } }\n"
         " if (k == 0) { k = 1; a = NULL; goto again; } } f();",
         "NULL pointer"},
        {"Int32 f(Int32[3] a) { Int32 s = 0; for (Int32 i = 0; i < 3; i++) { s += a[i]; } return s; }\n"
         "Int32[3] b = new Int32[3]; f(b); f(NULL);",
         "NULL pointer"},
        {"Int32 f(Int32[3] a) { Int32 b[3]; Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < 3; j++) { s += a[j] + b[j]; } } return s; } f(NULL);",
         "NULL pointer"},
        {"void f(Int32 n) { Int32 a[3]; Int32 s = 0;\n"
         " for (Int32 i = 0; i < 2; i++) { for (Int32 j = 0; j < n; j++) { s += a[j]; a[j] = s; } } } f(3); f(4);",
         "array index (3) is more then maximum (2)"},
        {"void f(Int32 n) { for (Int32 i = 0; i < 2; i++) { Int16 a[3]; for (Int32 j = n; j < 3; j++) { a[j] = 1; } } } f(0); f(-1);",
         "array index (-1) is negative"},
    });
}

}  // namespace
