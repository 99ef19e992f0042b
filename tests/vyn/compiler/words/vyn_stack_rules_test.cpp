// Rules on the data stack of compiled code: a number compared with a local in a condition becomes
// the compare's operand, a push followed by a slot load and a pop leaves the value in EAX, and
// locals are addressed by their frame offset instead of through ESI, and stored into directly.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynStackRules = orvel::test::VynTextRun;

// Numbers of every load form (0, the short ones up to 2 and down to -2, wide ones) compared with
// locals both ways, with a label between the number and the compare, and
// in the conditions of nested loops whose variables step by a number and by a local.
TEST_F(VynStackRules, NumbersComparedWithLocalsBranchAsBefore)
{
    expect_output({{
        "Int32 t(Int32 a, Int32 b)\n"
        "{\n"
        "    Int32 r = 0;\n"
        "    if (a < 0) r += 1;\n"
        "    if (a > -1) r += 2;\n"
        "    if (a <= 2) r += 4;\n"
        "    if (a >= -2) r += 8;\n"
        "    if (a == 1) r += 16;\n"
        "    if (a != 100000) r += 32;\n"
        "    if (3 < a) r += 64;\n"
        "    if (a < (b && a > 0) + 2) r += 128;\n"
        "    return r;\n"
        "}\n"
        "Int32 n = 0;\n"
        "void loops()\n"
        "{\n"
        "    for (Int32 i = -2; i < 2; i++) { for (Int32 k = 0; k < i + 2; k += 1) { n += k; } }\n"
        "    Int32 j = 10; while (j > -2) { j -= 3; n += j; }\n"
        "    Int32 s = 0; Int32 step = 2; while (s < 9) { s += step; }\n"
        "    n += s;\n"
        "}\n"
        "printf(\"%d %d %d %d %d %d\\n\", t(-5, 0), t(-1, 1), t(0, 0), t(1, 1), t(2, 0), t(200000, 1));\n"
        "loops(); printf(\"%d\\n\", n);\n"
        , "165 173 174 62 46 106\n24\n"}});
}

// Locals addressed by their frame offset: forty 32-bit locals (short and long offsets), 64-bit,
// double, byte and 16-bit locals updated in a loop, every update operator, a loop with a branch.
TEST_F(VynStackRules, LocalsAddressedDirectlyKeepTheirValues)
{
    expect_output({{
        "Int64 big(Int32 n)\n"
        "{\n"
        "    Int32 v0 = 0; Int32 v1 = 1; Int32 v2 = 2; Int32 v3 = 3; Int32 v4 = 4; Int32 v5 = 5; Int32 v6 = 6; Int32 v7 = 7; Int32 v8 = 8; Int32 v9 = 9; Int32 v10 = 10; Int32 v11 = 11; Int32 v12 = 12; Int32 v13 = 13; Int32 v14 = 14; Int32 v15 = 15; Int32 v16 = 16; Int32 v17 = 17; Int32 v18 = 18; Int32 v19 = 19; Int32 v20 = 20; Int32 v21 = 21; Int32 v22 = 22; Int32 v23 = 23; Int32 v24 = 24; Int32 v25 = 25; Int32 v26 = 26; Int32 v27 = 27; Int32 v28 = 28; Int32 v29 = 29; Int32 v30 = 30; Int32 v31 = 31; Int32 v32 = 32; Int32 v33 = 33; Int32 v34 = 34; Int32 v35 = 35; Int32 v36 = 36; Int32 v37 = 37; Int32 v38 = 38; Int32 v39 = 39;\n"
        "    Int64 w = 5000000000; Double d = 0.5; UInt8 c = 200; Int16 h = -3;\n"
        "    for (Int32 k = 0; k < n; k++) { v1 += v0 * 2 - v7; v2 += v1 * 2 - v14; v3 += v2 * 2 - v21; v4 += v3 * 2 - v28; v5 += v4 * 2 - v35; v6 += v5 * 2 - v2; v7 += v6 * 2 - v9; v8 += v7 * 2 - v16; v9 += v8 * 2 - v23; v10 += v9 * 2 - v30; v11 += v10 * 2 - v37; v12 += v11 * 2 - v4; v13 += v12 * 2 - v11; v14 += v13 * 2 - v18; v15 += v14 * 2 - v25; v16 += v15 * 2 - v32; v17 += v16 * 2 - v39; v18 += v17 * 2 - v6; v19 += v18 * 2 - v13; v20 += v19 * 2 - v20; v21 += v20 * 2 - v27; v22 += v21 * 2 - v34; v23 += v22 * 2 - v1; v24 += v23 * 2 - v8; v25 += v24 * 2 - v15; v26 += v25 * 2 - v22; v27 += v26 * 2 - v29; v28 += v27 * 2 - v36; v29 += v28 * 2 - v3; v30 += v29 * 2 - v10; v31 += v30 * 2 - v17; v32 += v31 * 2 - v24; v33 += v32 * 2 - v31; v34 += v33 * 2 - v38; v35 += v34 * 2 - v5; v36 += v35 * 2 - v12; v37 += v36 * 2 - v19; v38 += v37 * 2 - v26; v39 += v38 * 2 - v33; w += v39; d *= 2; c += 30; h -= 1; }\n"
        "    Int32 t = v0 + v1 + v20 + v32 + v39; t -= v38; t *= 3; t /= 2; t %= 1000; t |= 4; t &= 255; t ^= 1;\n"
        "    printf(\"%d %d %d %d %d %d\\n\", v0, v1, v31, v39, c, h);\n"
        "    cout << w << \" \" << d << \" \" << t << endl;\n"
        "    return w + v39;\n"
        "}\n"
        "cout << big(3) << endl;\n"
        "Int32 m(Int32 a, Int32 b) { Int32 x = a; Int32 y = b; while (x > 0) { y += x; x -= 1; if (y > 100) { y -= 50; } } return x * 1000 + y; }\n"
        "printf(\"%d %d\\n\", m(20, 3), m(0, 7));\n"
        , "0 -2738028 1151070932 -338225229 34 -6\n6589441419 4.000000 253\n6251216190\n63 7\n"}});
}

// Numbers added to and subtracted from locals of each width: short and long immediates, both
// signs, in a loop.
TEST_F(VynStackRules, NumbersUpdateLocalsInPlace)
{
    expect_output({{
        "Int32 f(Int32 n)\n"
        "{\n"
        "    Int32 x = 5; Int32 y = -7; UInt8 c = 250; Int16 h = 0; Int64 w = 1;\n"
        "    for (Int32 i = 0; i < n; i++) { x += 1; y -= 200; x += 100000; y -= -3; x -= 127; y += 128; c += 3; h -= 2; w += 3000000000; }\n"
        "    printf(\"%d %d %d %d \", x, y, c, h);\n"
        "    cout << w << endl;\n"
        "    return x - y;\n"
        "}\n"
        "printf(\"%d\\n\", f(3));\n"
        , "299627 -214 3 -6 9000000001\n299841\n"}});
}

// Stores into locals of every integer width, Bool and Float: frame and block locals, initial
// values, values computed just before and values on the stack, in a loop with a branch.
TEST_F(VynStackRules, StoresIntoLocalsKeepTheirWidth)
{
    expect_output({{
        "Int32 g(Int32 n)\n"
        "{\n"
        "    UInt8 c = 3; Int8 s = -4; UInt16 w = 60000; Int16 h = -300; Bool b = n > 2; Float f = 1.5; Int32 x = n * 2;\n"
        "    for (Int32 i = 0; i < n; i++) {\n"
        "        Int32 k = i + x; UInt8 cc = UInt8(k * 37); Int16 hh = Int16(k * -1000);\n"
        "        c = cc; s = Int8(k - 100); w = UInt16(k * 3000); h = hh; x = k + 1; f = f * 2;\n"
        "        if (b) { Int32 z = x; x = z * 2; }\n"
        "    }\n"
        "    printf(\"%d %d %d %d %d %d \", c, s, w, h, b, x);\n"
        "    cout << f << endl;\n"
        "    return x;\n"
        "}\n"
        "printf(\"%d %d\\n\", g(3), g(1));\n"
        , "74 -98 6000 -2000 0 3 3.000000\n234 -66 36464 31536 -1 70 12.000000\n70 3\n"}});
}

}  // namespace
