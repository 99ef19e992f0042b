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
    BlueImage(std::int32_t w, std::int32_t h, const std::vector<std::uint32_t>& blue)
    {
        create(w, h, pel_rgb888);
        for (std::int32_t i = 0; i < w * h; ++i) set_pel(*this, i % w, i / w, blue[std::size_t(i)]);
    }
};

std::vector<std::uint32_t> scaled(const ImageRow& src, std::int32_t w, std::int32_t h, std::int32_t kind)
{
    ImageRow dst;
    dst.scale_from(src, w, h, kind);
    return pels(dst);
}

TEST(ImageArea, ReductionsAverageAndTruncate)
{
    const BlueImage square(2, 2, {10, 11, 11, 11});
    for (std::int32_t kind = 1; kind <= 4; ++kind) EXPECT_EQ(scaled(square, 1, 1, kind), std::vector<std::uint32_t>{10}) << kind;
    const BlueImage row(4, 1, {0, 100, 200, 50});
    EXPECT_EQ(scaled(row, 2, 1, scale_kind_average), (std::vector<std::uint32_t>{50, 125}));

    // 16-bit formats average at their own widths.
    ImageRow greens;
    greens.create(2, 2, pel_rgb565);
    for (std::int32_t r = 0; r < 2; ++r) set_pel(greens, 0, r, 63u << 5), set_pel(greens, 1, r, 62u << 5);
    ImageRow half;
    half.scale_from(greens, 1, 2, scale_kind_average);
    EXPECT_EQ(pels(half), (std::vector<std::uint32_t>{62u << 5, 62u << 5}));
}

TEST(ImageArea, EnlargingBlendsUnderEachEdgePolicy)
{
    const BlueImage pair(2, 1, {0, 255});
    const std::vector<std::uint32_t> inside{0, 63, 127, 191}, wrapped{0, 127, 255, 127};
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_average), inside);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_y), inside);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_x), wrapped);
    EXPECT_EQ(scaled(pair, 4, 1, scale_kind_wrap_xy), wrapped);

    std::vector<std::uint32_t> columns;
    for (int r = 0; r < 3; ++r) columns.insert(columns.end(), {0, 40, 80, 120});
    const BlueImage grid(4, 3, columns);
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
    out.scale_from(rgba, 1, 1, scale_kind_wrap_xy);
    EXPECT_EQ(pel_at(out, 0, 0), 0x80000010u);
    out.scale_from(rgba, 1, 1, scale_kind_average);
    EXPECT_EQ(pel_at(out, 0, 0), 0xDF000010u);   // (0x80 + 3 * 0xFF) / 4
}

// Records the pixels and weights of one bilinear sample.
struct Recorder {
    using Pel = Rgb888;
    std::uint32_t p[4] = {}, tx = 0, ty = 0;
    void add_bilinear(const Pel& a, const Pel& b, const Pel& c, const Pel& d, std::uint32_t x, std::uint32_t y)
    {
        p[0] = a.raw(), p[1] = b.raw(), p[2] = c.raw(), p[3] = d.raw(), tx = x, ty = y;
    }
};

TEST(ImageArea, SamplersWrapColumnsAndRows)
{
    ImageRow image;
    image.create(4, 2, pel_rgb888);
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 4; ++c) set_pel(image, c, r, std::uint32_t(r * 10 + c));
    const SampleSource_ s{image.pixels, image.row_pitch, 4, 2};
    Recorder rec;
    sample_bilinear<wrap_x>(s, 0x38000, 0, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{3, 0}));
    EXPECT_EQ(rec.tx, 32768u);
    sample_bilinear<wrap_x>(s, 0x44000, 0, rec);   // column 4 reads as 0, neighbour 1
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 2), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(rec.tx, 16384u);
    sample_bilinear<wrap_xy>(s, 3 << 16, 1 << 16, rec);
    EXPECT_EQ(std::vector<std::uint32_t>(rec.p, rec.p + 4), (std::vector<std::uint32_t>{13, 10, 3, 0}));

    // A collector of all-equal samples averages to that colour; truncation, not rounding.
    Collector_<Rgb888, false> collector;
    Rgb888 a{}, b{};
    a.set_raw(0x010101), b.set_raw(0x020202);
    collector.add(a);
    collector.add(b);
    EXPECT_EQ(collector.take_average().raw(), 0x010101u);
    Rgb888 black{}, white{};
    white.set_raw(0xFFFFFF);
    collector.add_bilinear(black, white, black, white, 32768, 32768);
    EXPECT_EQ(collector.take_average().raw(), 0x7F7F7Fu);
}

// Reductions sum up to 256 samples a pixel in 32 bits and larger ones in 64: white stays white
// on both sides of that line, and the two widths give the same pixels where both can be used.
TEST(ImageArea, SumsHoldLargeReductions)
{
    struct Case {
        std::int32_t sw, sh, dw, dh;
    };
    const Case cases[] = {{14, 14, 1, 1}, {16, 16, 1, 1}, {29, 29, 2, 2}, {30, 31, 2, 2}, {300, 1, 1, 1},
                          {1000, 2, 3, 1}, {254, 1, 1, 1}, {509, 3, 2, 1}};
    for (const Case& c : cases) {
        ImageRow white;
        white.create(c.sw, c.sh, pel_rgba8888);
        white.fill(0xFFFFFFFF);
        for (std::int32_t kind = 1; kind <= 4; ++kind)
            for (std::uint32_t p : scaled(white, c.dw, c.dh, kind))
                EXPECT_EQ(p, 0xFFFFFFFFu) << c.sw << "x" << c.sh << " kind " << kind;
    }
    std::mt19937 random(7);
    for (const Case& c : cases) {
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

// Halved sides take a loop of their own: on random images of every direct format, plain and
// keyed (key pixels with any filler bits, blocks of 0 to 4 of them), under kinds 1 and 4, it
// gives exactly the general kernel's pixels.
template <class F>
void check_halving_equals_general_(std::mt19937& random)
{
    struct Size {
        std::int32_t dw, dh;
    };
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
                        if (random() % 5 >= 2) continue;
                        std::uint32_t v = (key & F::key_mask) | (std::uint32_t(random()) & ~F::key_mask);
                        std::memcpy(src.pixels + y * src.row_pitch + x * std::int32_t(sizeof(F)), &v, sizeof(F));
                    }
            }
            ImageRow box, general;
            box.create(z.dw, z.dh, F::code);
            general.create(z.dw, z.dh, F::code);
            auto run = [&]<int Kind>() {
                box.fill(0x5A5A5A5A);
                general.fill(0xA5A5A5A5);
                if (keyed) {
                    scale_area_keyed<Kind, F>(box.pixels, box.row_pitch, z.dw, z.dh, src.pixels, src.row_pitch,
                                              src.width, src.height, key);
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
