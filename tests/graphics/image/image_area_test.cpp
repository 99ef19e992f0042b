/*
 * Tests the area scaler from small worked examples up to randomised comparisons. scale_from is
 * checked first, on images small enough to average by hand. Then the samplers, which pick pixels
 * and weights, and the collectors, which sum them, are driven directly. Finally, scaled images are
 * compared with reference_scale_, a plain restatement of the kernel, and the halving loop is
 * compared with the general kernel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/collectors.h"
#include "graphics/image/samplers.h"
#include "graphics/image/scale_area.h"
#include "graphics/image/scale.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::pel_at;
using test::pels;
using test::set_pel;

// An Rgb888 image whose blue channel holds the values, row by row; the other channels are 0.
struct BlueImage : ImageRow {
    // Needs w * h values in blue. They are written as whole raw pixels, so a value above 255 also
    // sets the other channels, which the key tests use to place a key colour.
    BlueImage(std::int32_t w, std::int32_t h, const std::vector<std::uint32_t>& blue)
    {
        create(w, h, pel_rgb888);
        for (std::int32_t i = 0; i < w * h; ++i) set_pel(*this, i % w, i / w, blue[std::size_t(i)]);
    }
};

// Scales into a new image, so nothing from an earlier result can carry over, and returns its raw
// pixels.
std::vector<std::uint32_t> scaled(const ImageRow& src, std::int32_t w, std::int32_t h, std::int32_t kind)
{
    ImageRow dst;
    dst.scale_from(src, w, h, kind);
    return pels(dst);
}

TEST(ImageArea, ReductionsAverageAndTruncate)
{
    // The sum 43 over 4 is 10.75, cut to 10. A reduction by whole pixels reads nothing beyond the
    // edges, so the four kinds agree.
    const BlueImage square(2, 2, {10, 11, 11, 11});
    for (std::int32_t kind = 1; kind <= 4; ++kind) EXPECT_EQ(scaled(square, 1, 1, kind), std::vector<std::uint32_t>{10}) << kind;
    const BlueImage row(4, 1, {0, 100, 200, 50});
    EXPECT_EQ(scaled(row, 2, 1, scale_kind_average), (std::vector<std::uint32_t>{50, 125}));

    // 16-bit formats average at their own widths.
    ImageRow greens;
    greens.create(2, 2, pel_rgb565);
    // Green is 63 and 62 in both rows. The average, 62.5, is truncated at six bits to 62.
    for (std::int32_t r = 0; r < 2; ++r) set_pel(greens, 0, r, 63u << 5), set_pel(greens, 1, r, 62u << 5);
    ImageRow half;
    half.scale_from(greens, 1, 2, scale_kind_average);
    EXPECT_EQ(pels(half), (std::vector<std::uint32_t>{62u << 5, 62u << 5}));
}

TEST(ImageArea, EnlargingBlendsUnderEachEdgePolicy)
{
    const BlueImage pair(2, 1, {0, 255});
    // Without wrapping, four pixels share the one-column distance between the two centres and
    // sample at 0, 0.25, 0.5 and 0.75: 255 * 0.25 = 63.75 gives 63. With wrapping they share two
    // columns and sample at 0, 0.5, 1 and 1.5, the last one halfway between 255 and column 0
    // again.
    const std::vector<std::uint32_t> inside{0, 63, 127, 191}, wrapped{0, 127, 255, 127};
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_average), inside);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_y), inside);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_x), wrapped);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_xy), wrapped);

    std::vector<std::uint32_t> columns;
    for (int r = 0; r < 3; ++r) columns.insert(columns.end(), {0, 40, 80, 120});
    const BlueImage grid(4, 3, columns);
    // The width stays at 4, yet without column wrapping the four pixels share 3 columns, 0.75
    // each. The second spans 0.75 to 1.5: its sample at 0.75 is 30, column 1 is 40, and the
    // average is 35. With column wrapping the spans are whole columns and the values survive.
    const std::vector<std::uint32_t> squeezed{0, 35, 70, 90, 0, 35, 70, 90}, kept{0, 40, 80, 120, 0, 40, 80, 120};
    EXPECT_EQ(scaled(grid, 4, 2, scale_kind_average), squeezed);
    EXPECT_EQ(scaled(grid, 4, 2, scale_kind_wrap_y), squeezed);
    EXPECT_EQ(scaled(grid, 4, 2, scale_kind_wrap_x), kept);
    EXPECT_EQ(scaled(grid, 4, 2, scale_kind_wrap_xy), kept);

    // 2 x 2 to 4 x 4: the bottom-right pixel blends all four at 0.75, 0.75.
    const BlueImage corners(2, 2, {0, 0, 0, 160});
    EXPECT_EQ(scaled(corners, 4, 4, scale_kind_average).back(), 90u);
}

TEST(ImageArea, KeyPixelsAreSkippedAndKeyAreasKeepTheKey)
{
    const std::uint32_t key = 0xFF00FF;
    // The left 2 x 2 block is all key and becomes the key. The right one holds 0x10, 0x20, 0x30
    // and a key pixel; dividing by the three counted pixels gives 0x20.
    BlueImage src(4, 2, {key, key, 0x10, 0x20, key, key, key, 0x30});
    src.set_color_key(key);
    for (std::int32_t kind = 1; kind <= 4; ++kind)
        EXPECT_EQ(scaled(src, 2, 1, kind), (std::vector<std::uint32_t>{key, 0x20})) << kind;

    // Enlarged: the key never bleeds into the blends.
    BlueImage pair(2, 1, {key, 200});
    pair.set_color_key(key);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_average), (std::vector<std::uint32_t>{200, 200, 200, 200}));

    // Rgba8888 under kind 4: the key's colour with a lower alpha is averaged like any pixel.
    ImageRow rgba;
    rgba.create(2, 2, pel_rgba8888);
    set_pel(rgba, 0, 0, 0x80000010);
    set_pel(rgba, 1, 0, 0xFF000010);
    set_pel(rgba, 0, 1, 0xFF000010);
    set_pel(rgba, 1, 1, 0xFF000010);
    rgba.set_color_key(0x00000010);
    ImageRow out;
    // Kind 4 raises the key's alpha to 0xFF, so the three opaque pixels match and drop out,
    // leaving 0x80000010. Under kind 1 the key keeps alpha 0, matches none of them, and all four
    // are averaged.
    out.scale_from(rgba, 1, 1, scale_kind_wrap_xy);
    EXPECT_EQ(pel_at(out, 0, 0), 0x80000010u);
    out.scale_from(rgba, 1, 1, scale_kind_average);
    EXPECT_EQ(pel_at(out, 0, 0), 0xDF000010u);   // (0x80 + 3 * 0xFF) / 4
}

// Records the pixels and weights of one bilinear or linear sample.
struct Recorder {
    using Pel = Rgb888;
    // Stands in for a collector, keeping just the last sample. A linear sample leaves p[2], p[3]
    // and ty from the one before, so only the first two pixels and tx may be read after it.
    std::uint32_t p[4] = {}, tx = 0, ty = 0;
    void add_bilinear(const Pel& a, const Pel& b, const Pel& c, const Pel& d, std::uint32_t x, std::uint32_t y)
    {
        p[0] = a.raw(), p[1] = b.raw(), p[2] = c.raw(), p[3] = d.raw(), tx = x, ty = y;
    }
    void add_linear(const Pel& a, const Pel& b, std::uint32_t t) { p[0] = a.raw(), p[1] = b.raw(), tx = t; }
};

TEST(ImageArea, SamplersWrapColumnsAndRows)
{
    // A pixel's value is ten times its row plus its column, so a recorded value tells where it was
    // read.
    ImageRow image;
    image.create(4, 2, pel_rgb888);
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 4; ++c) set_pel(image, c, r, std::uint32_t(r * 10 + c));
    Recorder rec;
    // Positions are 16.16 fixed point: 0x38000 is 3.5, which is column 3 with column 0 as its
    // wrapped neighbour, at a weight of half of 65536.
    sample_bilinear<wrap_x>(image.pixels, image.row_pitch, 4, 2, 0x38000, 0, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{3, 0}));
    EXPECT_EQ(rec.tx, 32768u);
    sample_bilinear<wrap_x>(image.pixels, image.row_pitch, 4, 2, 0x44000, 0, rec);   // column 4 reads as 0, neighbour 1
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(rec.tx, 16384u);
    // The order is top left, top right, bottom left, bottom right. From column 3 of row 1 both
    // neighbours wrap, giving 13, 10, 3 and 0.
    sample_bilinear<wrap_xy>(image.pixels, image.row_pitch, 4, 2, 3 << 16, 1 << 16, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 4), (std::vector<std::uint32_t>{13, 10, 3, 0}));
    // wrap_y reads columns as computed, rows wrapped: below row 1 is row 0.
    sample_vertical<wrap_y>(image.pixels, image.row_pitch, 4, 2, 2 << 16, 0x1C000, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{12, 2}));
    EXPECT_EQ(rec.tx, 0xC000u);
    sample_horizontal<wrap_y>(image.pixels, image.row_pitch, 4, 2, 0x18000, 2 << 16, rec);   // row 2 reads as 0
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(rec.tx, 0x8000u);
    sample_horizontal<wrap_x>(image.pixels, image.row_pitch, 4, 2, 0x30000, 1 << 16, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{13, 10}));

    // A collector of all-equal samples averages to that colour; truncation, not rounding.
    Collector_<Rgb888, false> collector;
    Rgb888 a{}, b{};
    a.set_raw(0x010101), b.set_raw(0x020202);
    collector.add(a);
    collector.add(b);
    // The average 1.5 becomes 1. Taking it also empties the collector, so the next sample starts
    // from zero.
    EXPECT_EQ(collector.take_average().raw(), 0x010101u);
    Rgb888 black{}, white{};
    white.set_raw(0xFFFFFF);
    collector.add_bilinear(black, white, black, white, 32768, 32768);
    EXPECT_EQ(collector.take_average().raw(), 0x7F7F7Fu);
}

template <class F>
F pel_(std::uint32_t raw)
{
    F p{};
    p.set_raw(raw);
    return p;
}

TEST(ImageArea, CollectorsKeepWeightedSumsAndACount)
{
    // Sums of channel x weight in 16.16, per channel; the average truncates and empties.
    RGBACollector<Rgba8888> rgba;
    const Rgba8888 p = pel_<Rgba8888>(0x80C0A020);
    // The four weights of a bilinear sample add up to one, so four equal pixels give the channel
    // times 65536 whatever the fractions. The whole sample counts once, not four times.
    rgba.add_bilinear(p, p, p, p, 12345, 54321);
    EXPECT_EQ(std::vector<std::int64_t>({rgba.sum_r, rgba.sum_g, rgba.sum_b, rgba.sum_a}),
              std::vector<std::int64_t>({0xC0 << 16, 0xA0 << 16, 0x20 << 16, 0x80 << 16}));
    EXPECT_EQ(rgba.count, 1u);
    rgba.add_linear(pel_<Rgba8888>(0), pel_<Rgba8888>(0xFF0000FF), 32768);
    // The second pixel has half the weight, which adds 255 * 32768 to blue.
    EXPECT_EQ(rgba.sum_b, (0x20 << 16) + 255 * 32768);
    EXPECT_EQ(rgba.count, 2u);
    EXPECT_EQ(rgba.take_average().raw(), 0x7F60504Fu);   // blue (32 + 127.5) / 2, alpha (128 + 127.5) / 2
    EXPECT_EQ(std::vector<std::int64_t>({rgba.sum_r, rgba.sum_g, rgba.sum_b, rgba.sum_a, rgba.count}),
              std::vector<std::int64_t>(5, 0));

    // Nothing added: no division by a count of 0, the sums' 0.
    EXPECT_EQ(rgba.take_average().raw(), 0u);
    EXPECT_EQ(rgba.count, 0u);

    RGBACollector<Rgba5551> alpha;   // alpha 1, 1, 0: below one, so 0
    for (std::uint32_t v : {0x8000u, 0x8000u, 0x0000u}) alpha.add(pel_<Rgba5551>(v));
    EXPECT_EQ(alpha.take_average().raw(), 0u);
    RGBCollector<Rgb565> green;   // 63 and 62 at six bits: 62
    green.add(pel_<Rgb565>(63 << 5));
    green.add(pel_<Rgb565>(62 << 5));
    EXPECT_EQ(green.take_average().raw(), 62u << 5);

    // Void pixels: an Rgbx key matches whatever the filler bits; their weight moves to the
    // neighbour; a sample of four void pixels is no sample; nothing but void gives the key whole.
    const std::uint32_t key = 0xAB102030;
    RGBCollectorVoid<Rgbx8888> keyed(key);
    EXPECT_EQ(keyed.void_color, key);
    const Rgbx8888 v = pel_<Rgbx8888>(0x00102030), blue = pel_<Rgbx8888>(0xFF), black = pel_<Rgbx8888>(0);
    // These pixels have 0 in byte 3 where the key has 0xAB, yet they match, because the filler
    // bits are ignored.
    keyed.add(v);
    keyed.add_linear(v, v, 100);
    keyed.add_bilinear(v, v, v, v, 100, 200);
    EXPECT_EQ(keyed.count, 0u);
    EXPECT_EQ(keyed.take_average().raw(), key);
    // With ty = 0 the sample would lie entirely in the top row. As that row is void, the lower one
    // gets the full weight, and tx = 0 picks blue from it.
    keyed.add_bilinear(v, v, blue, black, 0, 0);   // the top pair void: the bottom pair at full weight
    EXPECT_EQ(keyed.sum_b, 255 << 16);
    keyed.add_bilinear(v, pel_<Rgbx8888>(100), black, black, 0, 0);   // p00 void: the top row is p10
    EXPECT_EQ(keyed.sum_b, (255 + 100) << 16);
    // A weight of 65535 would take almost everything from p1; since p1 is void, blue counts in
    // full.
    keyed.add_linear(blue, v, 65535);   // p1 void: p0 alone
    EXPECT_EQ(keyed.sum_b, (255 + 100 + 255) << 16);
    EXPECT_EQ(keyed.count, 3u);
    // (255 + 100 + 255) / 3 is 203.3. The three void samples before do not enter the count.
    EXPECT_EQ(keyed.take_average().raw(), 203u);
    RGBACollectorVoid<Rgba8888> opaque(0xFF102030);   // alpha counts: another alpha is no key
    opaque.add(pel_<Rgba8888>(0x80102030));
    EXPECT_EQ(opaque.count, 1u);
    EXPECT_EQ(opaque.take_average().raw(), 0x80102030u);
}

TEST(ImageArea, EmptyBuffersLeaveTheDestination)
{
    // A side of 0 on either buffer: no division by it, nothing read or written.
    std::uint8_t dst[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, src[12] = {};
    const std::vector<std::uint8_t> before(dst, dst + 12);
    struct Sizes {
        std::int32_t dw, dh, sw, sh;
    };
    for (const Sizes& z : {Sizes{0, 2, 2, 2}, Sizes{2, 0, 2, 2}, Sizes{2, 2, 0, 2}, Sizes{2, 2, 2, 0}}) {
        scale_area<scale_kind_average, Rgb888>(dst, 6, z.dw, z.dh, src, 6, z.sw, z.sh);
        scale_area_keyed<scale_kind_wrap_xy, Rgb888>(dst, 6, z.dw, z.dh, src, 6, z.sw, z.sh, 0);
        EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + 12), before) << z.dw << z.dh << z.sw << z.sh;
    }
}

// Reductions sum up to 256 samples a pixel in 32 bits and larger ones in 64: white stays white
// on both sides of that line, and the two widths give the same pixels where both can be used.
TEST(ImageArea, SumsHoldLargeReductions)
{
    struct Case {
        std::int32_t sw, sh, dw, dh;
    };
    // The cases lie around the limit: 14 x 14 takes 196 samples a pixel, 16 x 16 exactly 256, and
    // 300 x 1 takes 300. At 256 samples of 255 in 16.16 a sum is 0xFF000000, which still fits in
    // 32 bits.
    const Case cases[] = {{14, 14, 1, 1}, {16, 16, 1, 1}, {29, 29, 2, 2}, {30, 31, 2, 2}, {300, 1, 1, 1},
                          {1000, 2, 3, 1}, {254, 1, 1, 1}, {509, 3, 2, 1}};
    for (const Case& c : cases) {
        ImageRow white;
        white.create(c.sw, c.sh, pel_rgba8888);
        // White gives the largest sums in every channel; a sum that overflowed would come out
        // darker.
        white.fill(0xFFFFFFFF);
        for (std::int32_t kind = 1; kind <= 4; ++kind)
            for (std::uint32_t p : scaled(white, c.dw, c.dh, kind))
                EXPECT_EQ(p, 0xFFFFFFFFu) << c.sw << "x" << c.sh << " kind " << kind;
    }
    std::mt19937 random(7);
    for (const Case& c : cases) {
        // The narrow sums are valid only below the limit, so larger reductions have nothing to
        // compare.
        if (!sums_fit_32_(c.dw, c.dh, c.sw, c.sh)) continue;
        ImageRow src, narrow, wide;
        src.create(c.sw, c.sh, pel_rgbx8888);
        test::randomise(src, random);
        narrow.create(c.dw, c.dh, pel_rgbx8888);
        wide.create(c.dw, c.dh, pel_rgbx8888);
        scale_area_run_<1, Collector_<Rgbx8888, false, std::uint32_t>>(narrow.pixels, narrow.row_pitch, c.dw, c.dh,
                                                                        src.pixels, src.row_pitch, c.sw, c.sh);
        scale_area_run_<1, Collector_<Rgbx8888, false>>(wide.pixels, wide.row_pitch, c.dw, c.dh, src.pixels,
                                                         src.row_pitch, c.sw, c.sh);
        EXPECT_EQ(pels(narrow), pels(wide)) << c.sw << "x" << c.sh;
    }
}

// The scaler against a reference written from the kernel rules: exact edges, the whole-pixel and
// sampled paths, the size reduction, the edge policies, the collectors' sums and void pixels
// (kind 4 forcing an Rgba8888 key's alpha), and nearest sampling. Random formats, sizes 1-40
// onto 1-12 and kinds 0-4, keyed and not. A one-pixel source's outside neighbour is its edge pixel.
struct ReferenceCollector_ {
    // Held by reference, so the layout must outlive the collector.
    const test::Layout& f;
    bool                keyed;
    std::uint32_t       key;
    // 64 bits throughout, so the reference does not depend on the choice of sum width that is
    // being tested.
    std::int64_t        sum[4] = {};
    std::uint32_t       count = 0;

    int channels() const { return f.alpha ? 4 : 3; }
    std::uint32_t channel(std::uint32_t v, int c) const
    {
        const int pos[4] = {f.r_pos, f.g_pos, f.b_pos, f.fourth_pos}, bits[4] = {f.r_bits, f.g_bits, f.b_bits, f.fourth_bits};
        return test::field(v, pos[c], bits[c]);
    }
    // The exclusive or leaves the bits that differ from the key, and the mask drops those that do
    // not count, such as filler.
    bool is_void(std::uint32_t v) const { return keyed && ((v ^ key) & test::key_bits(f.code)) == 0; }
    // A whole pixel is a linear sample with t = 0: weight 65536 on itself, so it weighs as much as
    // any interpolated sample.
    void add(std::uint32_t p) { add_linear(p, p, 0); }
    void add_linear(std::uint32_t p0, std::uint32_t p1, std::uint32_t t)
    {
        if (is_void(p0) && is_void(p1)) return;
        // A void pixel gives its weight to the other one, so its colour cannot leak into the sum.
        t = is_void(p0) ? 65536 : is_void(p1) ? 0 : t;
        for (int c = 0; c < channels(); ++c) sum[c] += std::int64_t(channel(p0, c)) * (65536 - t) + std::int64_t(channel(p1, c)) * t;
        ++count;
    }
    void add_bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11, std::uint32_t tx, std::uint32_t ty)
    {
        std::uint32_t top_t = tx, bottom_t = tx;
        // A void top pair moves all weight to the bottom one. The fractions passed in are at most
        // 65535, so ty == 65536 further down can only mean that the top pair was void.
        if (is_void(p00) && is_void(p10)) ty = 65536;
        else if (is_void(p00) || is_void(p10)) top_t = is_void(p00) ? 65536 : 0;
        if (is_void(p01) && is_void(p11)) {
            if (ty == 65536) return;
            ty = 0;
        } else if (is_void(p01) || is_void(p11)) {
            bottom_t = is_void(p01) ? 65536 : 0;
        }
        for (int c = 0; c < channels(); ++c) {
            const std::int64_t top = std::int64_t(channel(p00, c)) * (65536 - top_t) + std::int64_t(channel(p10, c)) * top_t;
            const std::int64_t bottom = std::int64_t(channel(p01, c)) * (65536 - bottom_t) + std::int64_t(channel(p11, c)) * bottom_t;
            // Both rows are already channel times 65536. Weighting them by ty needs another 16
            // bits, and the shift brings the sum back to 16.16, dropping the rest.
            sum[c] += (top * (65536 - ty) + bottom * ty) >> 16;
        }
        ++count;
    }
    std::uint32_t take_average()
    {
        // Without any counted sample the area was all void, so the key is returned as it is, and
        // there is no division by zero.
        if (count == 0) return key;
        const int pos[4] = {f.r_pos, f.g_pos, f.b_pos, f.fourth_pos};
        std::uint32_t v = 0;
        // The sum is divided before its fraction is dropped, then cleared at once, since one
        // collector serves all pixels of the image in turn.
        for (int c = 0; c < channels(); ++c) v |= std::uint32_t((sum[c] / count) >> 16) << pos[c], sum[c] = 0;
        count = 0;
        return v;
    }
};

// Returns the pixels expected from scaling src to dw x dh, row by row. The step product is 32-bit,
// so the source sides must stay below 32768; the random test goes up to 40.
std::vector<std::uint32_t> reference_scale_(const ImageRow& src, std::int32_t dw, std::int32_t dh, std::int32_t kind)
{
    const std::int32_t sw = src.width, sh = src.height, code = src.fmt.code;
    const bool keyed = src.key_on != 0;
    std::vector<std::uint32_t> out;
    // Equal sizes bypass the kernel for any kind. A keyed pixel with other filler bits comes out
    // as the key itself.
    if (sw == dw && sh == dh) {   // a copy; key pixels become the key
        for (std::int32_t i = 0; i < dh; ++i)
            for (std::int32_t j = 0; j < dw; ++j) {
                const std::uint32_t v = pel_at(src, j, i);
                out.push_back(keyed && ((v ^ src.key) & test::key_bits(code)) == 0 ? src.key : v);
            }
        return out;
    }
    const std::int32_t step_x = sw * 65536 / dw, step_y = sh * 65536 / dh;
    if (kind == scale_kind_nearest) {
        // Nearest sampling reads at the middle of the target pixel's span and does not look at the
        // key. From 4 columns to 2 the step is 2.0 and the half step 1.0, so columns 1 and 3 are
        // read.
        for (std::int32_t i = 0; i < dh; ++i)
            for (std::int32_t j = 0; j < dw; ++j)
                out.push_back(pel_at(src, (j * step_x + step_x / 2) >> 16, (i * step_y + step_y / 2) >> 16));
        return out;
    }
    const test::Layout& f = test::layout(code);
    // The key is cut to the pixel's size, because an all-void area returns it as a pixel value.
    std::uint32_t key = src.key & (f.bytes == 2 ? 0xFFFF : f.bytes == 3 ? 0xFFFFFF : 0xFFFFFFFF);
    if (kind == scale_kind_wrap_xy && code == pel_rgba8888) key |= 0xFF000000;
    ReferenceCollector_ collector{f, keyed, key};
    const bool wrap_x = kind == 2 || kind == 4, wrap_y = kind == 3 || kind == 4;
    // Whole-pixel averaging requires both ratios to be integers and both sides to be at least 2. A
    // source one pixel wide or high goes through the sampled path even at a whole ratio.
    const bool whole = step_x % 65536 == 0 && step_y % 65536 == 0 && sw >= 2 && sh >= 2;
    // When an axis is not reduced and does not wrap, its span stops at the last pixel's centre,
    // one less than the size. Otherwise the last samples would lie past the edge.
    const std::int64_t w = !whole && !wrap_x && step_x <= 65536 ? sw - 1 : sw;
    const std::int64_t h = !whole && !wrap_y && step_y <= 65536 ? sh - 1 : sh;
    auto edge = [](std::int64_t i, std::int64_t size, std::int32_t count) {
        // Each edge is computed afresh, multiplying before dividing. Adding up a rounded step
        // would drift, and neighbouring pixels share an edge exactly this way. The product can
        // exceed 32 bits, hence the wide type.
        return std::int32_t((std::uint64_t(i * size) << 16) / std::uint64_t(count));
    };
    // A wrapped axis folds back once; whatever is still outside is clamped to the last column or
    // row.
    auto at = [&](std::int32_t c, std::int32_t r) {   // columns and rows as the policy reads them
        if (wrap_x && c >= sw) c -= sw;
        if (wrap_y && r >= sh) r -= sh;
        return pel_at(src, std::min(c, sw - 1), std::min(r, sh - 1));
    };
    // With wrapping and 4 columns, column 3 has neighbour 0, and column 4, which reads as 0, has
    // neighbour 1. Without wrapping the result may be one past the end, which at() then clamps.
    auto right = [&](std::int32_t c) { return wrap_x && c == sw - 1 ? 0 : (wrap_x && c >= sw ? c - sw : c) + 1; };
    auto below = [&](std::int32_t r) { return wrap_y && r == sh - 1 ? 0 : (wrap_y && r >= sh ? r - sh : r) + 1; };
    for (std::int32_t i = 0; i < dh; ++i)
        for (std::int32_t j = 0; j < dw; ++j) {
            // The end edges x1 and y1 are exclusive, and the end of one pixel is the start of the
            // next.
            const std::int32_t x0 = edge(j, w, dw), x1 = edge(j + 1, w, dw), y0 = edge(i, h, dh), y1 = edge(i + 1, h, dh);
            const std::int32_t col = x0 >> 16, row = y0 >> 16;
            if (whole) {
                for (std::int32_t r = row; r < y1 >> 16; ++r)
                    for (std::int32_t c = col; c < x1 >> 16; ++c) collector.add(at(c, r));
            } else {
                const std::uint32_t fx = std::uint32_t(x0) & 0xFFFF, fy = std::uint32_t(y0) & 0xFFFF;
                // The area's top-left corner is one sample blended between columns and rows by the
                // fractions of its start.
                collector.add_bilinear(at(col, row), at(right(col), row), at(col, below(row)), at(right(col), below(row)), fx, fy);
                // The rest of the top row falls on whole columns, so only the row fraction
                // applies. Subtracting 1 from the exclusive end keeps out a column that is merely
                // touched: an end at exactly 2.0 stops at column 1.
                for (std::int32_t c = col + 1; c <= (x1 - 1) >> 16; ++c) collector.add_linear(at(c, row), at(c, below(row)), fy);
                for (std::int32_t r = row + 1; r <= (y1 - 1) >> 16; ++r) {
                    // In the rows below, the left column still starts at a fraction of a column,
                    // and the pixels after it are taken whole.
                    collector.add_linear(at(col, r), at(right(col), r), fx);
                    for (std::int32_t c = col + 1; c <= (x1 - 1) >> 16; ++c) collector.add(at(c, r));
                }
            }
            out.push_back(collector.take_average());
        }
    return out;
}

TEST(ImageArea, EveryKindFormatAndSizeMatchesTheKernelRules)
{
    std::mt19937 random(29);
    for (int n = 0; n < 3000; ++n) {
        // Codes 1 to 8 and kinds 0 to 4. The fixed seed repeats the same images and sizes on each
        // run, so a reported failure can be reproduced.
        const std::int32_t code = 1 + std::int32_t(random() % 8), kind = std::int32_t(random() % 5);
        const std::int32_t sw = 1 + std::int32_t(random() % 40), sh = 1 + std::int32_t(random() % 40);
        const std::int32_t dw = 1 + std::int32_t(random() % 12), dh = 1 + std::int32_t(random() % 12);
        const test::Layout& f = test::layout(code);
        const std::uint32_t all = f.bytes == 2 ? 0xFFFF : f.bytes == 3 ? 0xFFFFFF : 0xFFFFFFFF;
        ImageRow src, dst;
        src.create(sw, sh, code);
        test::randomise(src, random);
        if (random() % 2) {   // about a third of the pixels the key, their filler bits random
            // The key is taken from the image's own first pixel, which guarantees a match even on
            // a 1 x 1 source.
            const std::uint32_t key = pel_at(src, 0, 0), bits = test::key_bits(code);
            for (std::int32_t y = 0; y < sh; ++y)
                for (std::int32_t x = 0; x < sw; ++x)
                    if (random() % 3 == 0) set_pel(src, x, y, (key & bits) | (std::uint32_t(random()) & ~bits & all));
            src.set_color_key(key);
        }
        const std::vector<std::uint32_t> want = reference_scale_(src, dw, dh, kind);
        dst.scale_from(src, dw, dh, kind);
        const std::vector<std::uint32_t> got = pels(dst);
        // Filler bits of an averaged pixel carry no value.
        const bool averaged = kind != scale_kind_nearest && (sw != dw || sh != dh);
        // Formats with alpha have no filler. Where the fourth part has no bits, the expression
        // gives an empty mask and all bits are compared.
        const std::uint32_t filler = f.alpha ? 0 : ((1u << f.fourth_bits) - 1) << f.fourth_pos;
        // Copied and nearest-sampled pixels are compared in full, filler included. The assertion
        // ends the test at the first difference.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i] & (averaged ? ~filler : all), want[i] & (averaged ? ~filler : all))
                << f.name << " kind " << kind << (src.key_on ? " keyed " : " ") << sw << "x" << sh << " to " << dw << "x"
                << dh << ", pixel " << i;
    }
}

// Halved sides take a loop of their own: on random images of every direct format, plain and
// keyed (key pixels with any filler bits, blocks of 0 to 4 of them), under kinds 1 and 4, it
// gives exactly the general kernel's pixels.
template <class F>
void check_halving_equals_general_(std::mt19937& random)
{
    struct Size {
        std::int32_t dw, dh;
    };
    // Destination sizes; the source is twice as large on both sides, which is what selects the
    // halving loop.
    const Size sizes[] = {{1, 1}, {3, 2}, {17, 9}, {64, 33}};
    for (const Size& z : sizes) {
        for (bool keyed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << F::code << " " << z.dw << "x" << z.dh << (keyed ? " keyed" : ""));
            ImageRow src;
            src.create(2 * z.dw, 2 * z.dh, F::code);
            test::randomise(src, random);
            const std::uint32_t key = std::uint32_t(random()) & F::key_mask;
            if (keyed) {
                for (std::int32_t y = 0; y < src.height; ++y)
                    for (std::int32_t x = 0; x < src.width; ++x) {
                        // Two pixels in five become the key. That mixes blocks without key pixels,
                        // partly void ones and, at about 0.4 to the fourth power or 2.6 percent,
                        // fully void ones.
                        if (random() % 5 >= 2) continue;
                        std::uint32_t v = (key & F::key_mask) | (std::uint32_t(random()) & ~F::key_mask);
                        // Copies the first sizeof(F) bytes of the 32-bit value, which are its low
                        // bytes on a little-endian machine.
                        std::memcpy(src.pixels + y * src.row_pitch + x * std::int32_t(sizeof(F)), &v, sizeof(F));
                    }
            }
            ImageRow box, general;
            box.create(z.dw, z.dh, F::code);
            general.create(z.dw, z.dh, F::code);
            // The kind is a template argument of the kernels, so it must be one of the lambda too,
            // and the calls below have to name operator() to pass it.
            auto run = [&]<int Kind>() {
                // The two images start with opposite bits, so a pixel that either loop fails to
                // write cannot pass as equal.
                box.fill(0x5A5A5A5A);
                general.fill(0xA5A5A5A5);
                if (keyed) {
                    scale_area_keyed<Kind, F>(box.pixels, box.row_pitch, z.dw, z.dh, src.pixels, src.row_pitch,
                                              src.width, src.height, key);
                    // Calls the general kernel directly, past the entry function that would choose
                    // the halving loop. Its 32-bit sums are ample for four samples a pixel.
                    scale_area_run_<Kind, Collector_<F, true, std::uint32_t>>(
                        general.pixels, general.row_pitch, z.dw, z.dh, src.pixels, src.row_pitch, src.width,
                        src.height, key);
                } else {
                    scale_area<Kind, F>(box.pixels, box.row_pitch, z.dw, z.dh, src.pixels, src.row_pitch,
                                        src.width, src.height);
                    scale_area_run_<Kind, Collector_<F, false, std::uint32_t>>(
                        general.pixels, general.row_pitch, z.dw, z.dh, src.pixels, src.row_pitch, src.width,
                        src.height);
                }
                EXPECT_EQ(pels(box), pels(general)) << "kind " << Kind;
            };
            run.template operator()<1>();
            run.template operator()<4>();
        }
    }
}

TEST(ImageArea, HalvingTakesTheBoxLoopWithTheGeneralResults)
{
    // One generator runs through all the formats by reference, so they get different images while
    // the sequence stays repeatable.
    std::mt19937 random(11);
    check_halving_equals_general_<Rgbx8888>(random);
    check_halving_equals_general_<Rgb565>(random);
    check_halving_equals_general_<Rgb888>(random);
    check_halving_equals_general_<Rgba8888>(random);
    check_halving_equals_general_<Rgbx5551>(random);
    check_halving_equals_general_<Rgba4444>(random);
}

}  // namespace
}  // namespace orvel::g
