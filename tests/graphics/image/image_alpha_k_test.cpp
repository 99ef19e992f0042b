/*
 * Checks blending by a constant factor k over pairs of pixel formats. alpha_k_reference restates
 * the rules for one pixel, and check_every_pairing compares the real operation with it on whole
 * images. The tests after that use hand-worked values, most through blend_one, so an error shared
 * by the reference and the operation would still show. The last ones cover colour keys and the
 * destinations that must be refused.
 */
#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "graphics/image/image_context.h"
#include "pair_check.h"

namespace orvel::g {
namespace {

using test::layout;
using test::pel_at;
using test::set_pel;

// The blend's rules. Same structure (or a palettised source) into Rgbx8888: B, mixing at every
// k and never writing byte 3; into Rgb565: C, c + (((s - c) * k) >> 8) with the sign. Otherwise
// A: k = 0 leaves, k = 255 assigns (a palette entry whole), between mixes ((s * k) >> 8) +
// ((c * (256 - k)) >> 8), the fourth part kept.
test::PelReference alpha_k_reference(std::int32_t k)
{
    // The returned function outlives this call, so k is captured by value.
    return [k](std::int32_t dc, std::uint32_t dv, test::SourcePel s) -> std::uint32_t {
        const test::Layout& d = layout(dc);
        // A palettised source counts as the same structure for any destination, which sends it to
        // the B or C rule.
        const bool same = s.palettised || s.code == dc;
        const test::Rgb t = test::colour_as(d, layout(s.code), s.value);
        auto channels = [&](auto f) {
            return test::with_colour(d, dv, {f(test::field(dv, d.r_pos, d.r_bits), t.r),
                                             f(test::field(dv, d.g_pos, d.g_bits), t.g),
                                             f(test::field(dv, d.b_pos, d.b_bits), t.b)});
        };
        // Both products lose their fraction separately, so equal colours can darken: 255 over 255
        // at k = 128 gives 127 + 127 = 254. At k = 255 the old colour keeps a weight of 1/256, and
        // white over black gives 254.
        auto mix = [k](std::uint32_t c, std::uint32_t tc) { return ((tc * std::uint32_t(k)) >> 8) + ((c * (256 - std::uint32_t(k))) >> 8); };
        if (same && dc == pel_rgbx8888) return channels(mix);
        if (same && dc == pel_rgb565)
            return channels([k](std::uint32_t c, std::uint32_t tc) {
                // The shift rounds towards minus infinity, so the two directions differ. At k =
                // 255, going from 0 to 31 adds 7905 >> 8 = 30, but going from 31 to 0 adds -7905
                // >> 8 = -31 and reaches 0.
                return std::uint32_t(std::int32_t(c) + ((std::int32_t(tc) - std::int32_t(c)) * k >> 8));
            });
        // These shortcuts come after the B and C rules, which therefore mix at 255 too and do not
        // copy.
        if (k == 0) return dv;
        if (k == 255) return test::copy_reference(dc, dv, s);
        return channels(mix);
    };
}

TEST(ImageAlphaK, EveryPairingMatchesThePixelRules)
{
    unsigned seed = 107;
    for (std::int32_t k : {0, 1, 128, 200, 254, 255})
        test::check_every_pairing([k] { return image_context().make_alpha_k(k); }, alpha_k_reference(k), seed++);
}

TEST(ImageAlphaK, ZeroFactorChangesNoPairing)
{
    // The expectation is spelled out as the unchanged pixel, independent of alpha_k_reference.
    test::check_every_pairing([] { return image_context().make_alpha_k(0); },
                              [](std::int32_t, std::uint32_t dv, test::SourcePel) { return dv; }, 108);
}

TEST(ImageAlphaK, FactorIsClampedToItsRange)
{
    test::check_every_pairing([] { return image_context().make_alpha_k(-20); }, alpha_k_reference(0), 201);
    test::check_every_pairing([] { return image_context().make_alpha_k(300); }, alpha_k_reference(255), 202);
}

// Blends one source pixel over one destination pixel, 1 x 1 images of formats sc and dc, and
// returns the resulting raw value.
std::uint32_t blend_one(std::int32_t dc, std::uint32_t dv, std::int32_t sc, std::uint32_t sv, std::int32_t k)
{
    ImageRow src, dst;
    src.create(1, 1, sc);
    dst.create(1, 1, dc);
    set_pel(src, 0, 0, sv);
    set_pel(dst, 0, 0, dv);
    OwnedOp<BOp> op(image_context().make_alpha_k(k), FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *op);
    return pel_at(dst, 0, 0);
}

TEST(ImageAlphaK, EndPointsOfTheRules)
{
    // B: Rgbx8888 to Rgbx8888.
    EXPECT_EQ(blend_one(pel_rgbx8888, 0x5A000000, pel_rgbx8888, 0x00FF0100, 255), 0x5AFE0000u);
    // The shift keeps byte 3 and red. Red is 127 + 127 = 0xFE here and 127 + 0 = 0x7F in the next
    // check, with 0x5A untouched in both.
    EXPECT_EQ(blend_one(pel_rgbx8888, 0x5AFF0000, pel_rgbx8888, 0x00FFFFFF, 128) >> 16, 0x5AFEu);
    EXPECT_EQ(blend_one(pel_rgbx8888, 0x5A000000, pel_rgbx8888, 0x00FF0000, 128) >> 16, 0x5A7Fu);
    // C: Rgb565 to Rgb565.
    EXPECT_EQ(blend_one(pel_rgb565, 0x0000, pel_rgb565, 0xF800, 255) >> 11, 30u);
    EXPECT_EQ(blend_one(pel_rgb565, 0xF800, pel_rgb565, 0x0000, 255) >> 11, 0u);
    // D: Rgba8888 to Rgbx8888 copies the alpha at 255; Rgb888 leaves byte 3.
    EXPECT_EQ(blend_one(pel_rgbx8888, 0x5A000000, pel_rgba8888, 0x7F102030, 255), 0x7F102030u);
    EXPECT_EQ(blend_one(pel_rgbx8888, 0x5A000000, pel_rgb888, 0x102030, 255), 0x5A102030u);
    // Between the ends the destination's alpha stays.
    EXPECT_EQ(blend_one(pel_rgba8888, 0x33000000, pel_rgba8888, 0xFFFFFFFF, 128) >> 24, 0x33u);
    EXPECT_EQ(blend_one(pel_rgba4444, 0x3000, pel_rgba8888, 0xFFFFFFFF, 200) >> 12, 3u);
}

TEST(ImageAlphaK, KeyedSources)
{
    ImageRow src, dst;
    src.create(3, 1, pel_rgbx8888);
    set_pel(src, 0, 0, 0x00123456);
    set_pel(src, 1, 0, 0xEE123456);   // differs only in byte 3: still the key
    set_pel(src, 2, 0, 0x00123457);
    src.set_color_key(0x00123456);
    dst.create(3, 1, pel_rgb888);
    dst.fill(0);
    // At 255 a source of another format is copied whole, so the unkeyed pixel arrives as 0x123457
    // while both keyed ones leave the 0 beneath.
    OwnedOp<BOp> op(image_context().make_alpha_k(255), FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *op);
    EXPECT_EQ(test::pels(dst), (std::vector<std::uint32_t>{0, 0, 0x123457}));

    // A palettised source keyed 300 blends every pixel.
    Palette palette;
    const std::uint32_t argb[] = {0xFFFFFFFF, 0xFF000000};
    palette.set_argb(argb, 2);
    ImageRow indexed;
    indexed.create(2, 1, PelFmt(pel_p8, &palette));
    indexed.pixels[0] = 0;
    indexed.pixels[1] = 1;
    // An index in this one-byte format cannot reach 300, so no pixel is taken for the key.
    indexed.set_color_key(300);
    ImageRow under;
    under.create(2, 1, pel_rgbx8888);
    under.fill(0x00000000);
    dst.fill(0);
    OwnedOp<BOp> half(image_context().make_alpha_k(128), FreeOp{&image_context()});
    under.apply(0, 0, indexed, nullptr, *half);
    // White at half weight gives 255 * 128 >> 8 = 127, or 0x7F, in the three colours, while byte 3
    // keeps its 0.
    EXPECT_EQ(test::pels(under), (std::vector<std::uint32_t>{0x007F7F7F, 0}));
}

TEST(ImageAlphaK, PalettisedOrRawDestinationRaises)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000};
    palette.set_argb(argb, 1);
    ImageRow src;
    src.create(2, 2, pel_rgb565);
    for (const PelFmt& fmt : {PelFmt(pel_p8, &palette), PelFmt(pel_p8), PelFmt(pel_raw16), PelFmt(pel_raw32)}) {
        test::CountingImage dst;
        dst.create(2, 2, fmt);
        // Made outside the try block, so the exception has to come from apply and not from
        // creating the operation.
        OwnedOp<BOp> op(image_context().make_alpha_k(128), FreeOp{&image_context()});
        try {
            dst.apply(0, 0, src, nullptr, *op);
            ADD_FAILURE() << "no exception for code " << fmt.code;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
        }
        // The refusal must come before the destination is locked, or a lock could be left behind.
        EXPECT_EQ(dst.locks, 0);
    }
}

}  // namespace
}  // namespace orvel::g
