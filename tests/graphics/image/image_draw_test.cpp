#include <gtest/gtest.h>

#include "graphics/image/image_context.h"
#include "pair_check.h"

namespace orvel::g {
namespace {

using test::layout;
using test::pel_at;
using test::set_pel;

// The draw's rule: sources without alpha and palettised sources copy; otherwise alpha a (scaled
// to 0..255) leaves the pixel at 0, assigns it at 255, and in between mixes each colour channel
// as ((c * (256 - a)) >> 8) + ((t * a) >> 8) at the destination's width, the fourth part kept.
std::uint32_t draw_reference(std::int32_t dc, std::uint32_t dv, test::SourcePel s)
{
    const test::Layout& sl = layout(s.code);
    if (s.palettised || !sl.alpha) return test::copy_reference(dc, dv, s);
    const std::uint32_t a = test::scale(test::field(s.value, sl.fourth_pos, sl.fourth_bits), sl.fourth_bits, 8);
    if (a == 0) return dv;
    if (a == 255) return test::assign_ref(dc, s.code, dv, s.value);
    const test::Layout& d = layout(dc);
    const test::Rgb t = test::colour_as(d, sl, s.value);
    auto mix = [a](std::uint32_t c, std::uint32_t tc) { return ((c * (256 - a)) >> 8) + ((tc * a) >> 8); };
    return test::with_colour(d, dv, {mix(test::field(dv, d.r_pos, d.r_bits), t.r), mix(test::field(dv, d.g_pos, d.g_bits), t.g),
                                     mix(test::field(dv, d.b_pos, d.b_bits), t.b)});
}

TEST(ImageDraw, EveryPairingMatchesThePixelRule)
{
    test::check_every_pairing([] { return image_context().make_draw(); }, draw_reference, 105);
}

std::uint32_t draw_one(std::int32_t dc, std::uint32_t dv, std::int32_t sc, std::uint32_t sv)
{
    ImageRow src, dst;
    src.create(1, 1, sc);
    dst.create(1, 1, dc);
    set_pel(src, 0, 0, sv);
    set_pel(dst, 0, 0, dv);
    OwnedOp<BOp> op(image_context().make_draw(), FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *op);
    return pel_at(dst, 0, 0);
}

TEST(ImageDraw, Rgba8888OverRgbx8888)
{
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x5A220000, pel_rgba8888, 0x80FF0000) >> 16, 0x5A90u);   // 34 -> 144, byte 3 kept
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x5A220000, pel_rgba8888, 0xFF123456), 0xFF123456u);     // all four bytes
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x00FF0000, pel_rgba8888, 0x80FF0000) >> 16 & 0xFF, 254u);
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x00FF0000, pel_rgba8888, 0xFEFF0000) >> 16 & 0xFF, 254u);
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x00FF0000, pel_rgba8888, 0x01000000) >> 16 & 0xFF, 254u);
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x00000000, pel_rgba8888, 0x01FF0000) >> 16 & 0xFF, 0u);
    EXPECT_EQ(draw_one(pel_rgbx8888, 0x5A123456, pel_rgba8888, 0x00FFFFFF), 0x5A123456u);     // alpha 0
}

TEST(ImageDraw, ArithmeticRunsAtTheDestinationWidth)
{
    // Rgb565 green 63 under a source green of 0 at alpha 128.
    EXPECT_EQ(draw_one(pel_rgb565, 0x07E0, pel_rgba8888, 0x80000000) >> 5 & 0x3F, 31u);
    // Rgba4444 nibble 8 (a = 136): red 15 under 0 becomes 7, the alpha nibble kept.
    EXPECT_EQ(draw_one(pel_rgba4444, 0x3F00, pel_rgba4444, 0x8000), 0x3700u);
    // A 1-bit alpha replaces or leaves.
    EXPECT_EQ(draw_one(pel_rgba8888, 0x00000000, pel_rgba5551, 0xFC00), 0xFFFF0000u);
    EXPECT_EQ(draw_one(pel_rgba5551, 0x1234, pel_rgba5551, 0x7C00), 0x1234u);
    EXPECT_EQ(draw_one(pel_rgba5551, 0x1234, pel_rgba5551, 0x83E0), 0x83E0u);
}

TEST(ImageDraw, KeyedSourceMatchesAlphaToo)
{
    ImageRow src, dst;
    src.create(2, 1, pel_rgba8888);
    set_pel(src, 0, 0, 0xFF00FF00);
    set_pel(src, 1, 0, 0x8000FF00);
    src.set_color_key(0xFF00FF00);
    dst.create(2, 1, pel_rgba8888);
    dst.fill(0x11000000);
    OwnedOp<BOp> op(image_context().make_draw(), FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *op);
    EXPECT_EQ(pel_at(dst, 0, 0), 0x11000000u);   // the key, even at alpha 255
    EXPECT_EQ(pel_at(dst, 1, 0), 0x11007F00u);   // differs only in alpha: drawn by it
}

}  // namespace
}  // namespace orvel::g
