/*
 * Checks the two code page tables for all 256 byte values against expectations built from compact
 * ranges. Each byte is looked up in the table directly and then, apart from 0, sent through the
 * matching string conversion, so table and function cannot drift apart unnoticed.
 */
#include "vyn/support/rx_codepage.h"

#include "vyn/support/text_routines.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace {

struct Range {
    int  from, to, target;   // from..to map element by element onto target..
    bool same;               // ... or every byte of from..to onto target
};
Range run(int from, int to, int target) { return {from, to, target, false}; }
Range one(int from, int target) { return {from, from, target, false}; }
Range all(int from, int to, int target) { return {from, to, target, true}; }

std::array<int, 256> table_of(std::initializer_list<Range> ranges)
{
    std::array<int, 256> t;
    // Marks bytes that no range covers; expect_every_byte stops on one that remains.
    t.fill(-1);
    // Ranges apply in order and a later one overrides an earlier one, so exceptions must follow
    // the run they change.
    for (const Range& r : ranges)
        for (int c = r.from; c <= r.to; ++c) t[size_t(c)] = r.same ? r.target : r.target + c - r.from;
    return t;
}

void expect_every_byte(const uint8_t* table, const std::array<int, 256>& expect,
                       char* (*convert)(char*, const char*))
{
    for (int c = 0; c < 256; ++c) {
        ASSERT_NE(expect[size_t(c)], -1) << c;
        EXPECT_EQ(table[c], expect[size_t(c)]) << "byte " << c;
        // Byte 0 would end the string, so only its table entry can be checked.
        if (!c) continue;
        char in[2] = {char(c), 0}, out[2] = {};
        convert(out, in);
        EXPECT_EQ(uint8_t(out[0]), expect[size_t(c)]) << "byte " << c;
    }
}

TEST(RxCodePage, EveryByteFrom1251To866)
{
    // run(192, 223, 128) sends 192 to 128 and 223 to 159. Several bytes may share a target, as 177
    // and 184 both give 241, so converting back does not always restore the text.
    const auto expect = table_of({
        run(0, 127, 0), run(128, 159, 128), one(160, 32), one(161, 173), one(162, 155),
        one(163, 156), one(164, 15), one(165, 157), one(166, 221), one(167, 21), one(168, 240),
        one(169, 99), one(170, 242), one(171, 174), one(172, 170), one(173, 45), one(174, 114),
        one(175, 244), one(176, 248), one(177, 241), one(178, 73), one(179, 105), one(180, 39),
        one(181, 230), one(182, 20), one(183, 250), one(184, 241), one(185, 252), one(186, 243),
        one(187, 175), one(188, 106), one(189, 83), one(190, 115), one(191, 245),
        run(192, 223, 128), run(224, 239, 160), run(240, 255, 224),
    });
    expect_every_byte(rx_cp1251_to_866, expect, ansi_to_oem);
}

TEST(RxCodePage, EveryByteFrom866To1251)
{
    // The entries for 15, 20 and 21 override the identity run before them and reverse the other
    // table's 164, 182 and 167. Bytes 176 to 191 collapse onto 95, 124 and 43.
    const auto expect = table_of({
        run(0, 127, 0), one(15, 164), one(20, 182), one(21, 167), run(128, 175, 192),
        all(176, 178, 95), one(179, 124), all(180, 185, 43), one(186, 124), all(187, 191, 43),
        run(192, 223, 192), run(224, 239, 240), one(240, 184), one(241, 177), one(242, 170),
        one(243, 186), one(244, 175), one(245, 191), all(246, 247, 95), one(248, 176),
        all(249, 250, 183), one(251, 95), one(252, 185), one(253, 178), one(254, 168), one(255, 95),
    });
    expect_every_byte(rx_cp866_to_1251, expect, oem_to_ansi);
}

}  // namespace
