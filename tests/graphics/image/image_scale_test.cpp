#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/core/exception.h"
#include "graphics/image/scale.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::pel_at;
using test::pels;
using test::set_pel;

// A one-row image whose pixel at column c is c: nearest sampling shows the columns it took.
std::vector<std::uint32_t> nearest_columns(std::int32_t from, std::int32_t to)
{
    ImageRow src, dst;
    src.create(from, 1, pel_rgb565);
    for (std::int32_t c = 0; c < from; ++c) set_pel(src, c, 0, std::uint32_t(c));
    dst.scale_from(src, to, 1, scale_kind_nearest);
    return pels(dst);
}

TEST(ImageScale, NearestPicksPixelCentres)
{
    struct Case {
        std::int32_t from, to;
        std::vector<std::uint32_t> columns;
    };
    const Case cases[] = {
        {4, 2, {1, 3}}, {3, 2, {0, 2}}, {2, 4, {0, 0, 1, 1}}, {2, 3, {0, 0, 1}},
        {3, 5, {0, 0, 1, 2, 2}}, {8, 1, {4}}, {7, 1, {3}},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_columns(c.from, c.to), c.columns) << c.from << " to " << c.to;

    // Rows alike, through the 24-bit routine.
    ImageRow src, dst;
    src.create(1, 3, pel_rgb888);
    for (std::int32_t r = 0; r < 3; ++r) set_pel(src, 0, r, 0x010203u * std::uint32_t(r + 1));
    dst.scale_from(src, 1, 5, scale_kind_nearest);
    EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{0x010203, 0x010203, 0x020406, 0x030609, 0x030609}));
}

TEST(ImageScale, SameSizeCopiesExactlyUnderEveryKind)
{
    std::mt19937 random(55);
    for (std::int32_t code = pel_rgb888; code <= pel_rgba4444; ++code) {
        ImageRow src;
        src.create(5, 3, code);
        test::randomise(src, random);
        for (std::int32_t kind = 0; kind <= 4; ++kind) {
            ImageRow dst;
            dst.scale_from(src, 5, 3, kind);
            EXPECT_EQ(pels(dst), pels(src)) << code << " kind " << kind;
        }
        const std::vector<std::uint32_t> before = pels(src);
        src.scale_from(src, 5, 3, scale_kind_average);
        src.resize(5, 3, scale_kind_wrap_xy);
        EXPECT_EQ(pels(src), before);
    }
}

TEST(ImageScale, KeyedSameSizeCopyTakesTheKey)
{
    ImageRow src, dst;
    src.create(3, 1, pel_rgbx8888);
    set_pel(src, 0, 0, 0x11223344);
    set_pel(src, 1, 0, 0x77FF00FF);   // the key but for its filler byte
    set_pel(src, 2, 0, 0x00000001);
    src.set_color_key(0x00FF00FF);
    dst.scale_from(src, 3, 1, scale_kind_average);
    EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{0x11223344, 0x00FF00FF, 0x00000001}));
    EXPECT_EQ(dst.key_on, 1);
    EXPECT_EQ(dst.key, 0x00FF00FFu);
    EXPECT_EQ(dst.key_rgbx, src.key_rgbx);
}

TEST(ImageScale, PaletteImagesAreSampledNearestWithTheirPalette)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00};
    palette.set_argb(argb, 4);
    ImageRow src;
    src.create(4, 1, PelFmt(pel_p8, &palette));
    for (std::int32_t c = 0; c < 4; ++c) set_pel(src, c, 0, std::uint32_t(c));
    for (std::int32_t kind = 1; kind <= 4; ++kind) {
        ImageRow dst;
        dst.scale_from(src, 2, 1, kind);
        EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{1, 3})) << kind;
        ASSERT_TRUE(dst.fmt.palettised());
        EXPECT_EQ(dst.fmt.palette->entries, palette.entries);
    }
    // A keyed index image at its own size, and in place: copied with its key (index images
    // cannot be filled).
    src.set_color_key(2);
    ImageRow same;
    same.scale_from(src, 4, 1, scale_kind_average);
    EXPECT_EQ(pels(same), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(same.key, 2u);
    src.resize(8, 1, scale_kind_average);
    EXPECT_EQ(pels(src), (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
}

TEST(ImageScale, KindsAboveFourGiveSizeAndFormatOnly)
{
    ImageRow src;
    src.create(4, 4, pel_rgba5551);
    for (std::int32_t kind : {5, -1}) {
        ImageRow dst;
        dst.scale_from(src, 3, 2, kind);
        EXPECT_EQ(dst.width, 3);
        EXPECT_EQ(dst.height, 2);
        EXPECT_EQ(dst.fmt.code, pel_rgba5551);
    }
}

TEST(ImageScale, SizesOutsideTheLimitsRaise)
{
    ImageRow src, dst;
    src.create(4, 4, pel_rgb565);
    dst.create(2, 2, pel_rgb888);
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{32768, 1}, std::pair{1, 32768}, std::pair{-1, 3}}) {
        try {
            dst.scale_from(src, w, h, scale_kind_nearest);
            ADD_FAILURE() << w << " x " << h;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid image size");
        }
        EXPECT_EQ(dst.width, 2);
        EXPECT_EQ(dst.fmt.code, pel_rgb888);
    }
    EXPECT_THROW(src.resize(0, 0, scale_kind_average), Exception);
    EXPECT_EQ(src.width, 4);
}

TEST(ImageScale, InPlaceResizeOfAKeyedRowAveragesWithTheKeyAndTurnsItOff)
{
    ImageRow image;
    image.create(4, 2, pel_rgb888);
    const std::uint32_t key = 0xFF00FF;
    for (std::int32_t r = 0; r < 2; ++r) {
        set_pel(image, 0, r, key);
        set_pel(image, 1, r, key);
        set_pel(image, 2, r, 0x000010);
        set_pel(image, 3, r, key);
    }
    image.set_color_key(key);
    image.resize(2, 1, scale_kind_average);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{key, 0x000010}));
    EXPECT_EQ(image.key_on, 0);
}

// Only the key's on flag chooses the keyed path; a scaled destination of another size ends with
// its key as its re-creation leaves it (an ImageRow: off).
TEST(ImageScale, OnlyAKeyInForceIsHonoured)
{
    ImageRow src;
    src.create(2, 1, pel_rgb888);
    set_pel(src, 0, 0, 0xFF00FF);
    set_pel(src, 1, 0, 0x000000);
    src.set_color_key(0xFF00FF);
    src.clear_color_key();
    ImageRow dst;
    dst.scale_from(src, 1, 1, scale_kind_average);
    EXPECT_EQ(pel_at(dst, 0, 0), 0x7F007Fu);   // the key's colour averaged like any other

    src.set_color_key(0xFF00FF);
    ImageRow keyed;
    keyed.create(3, 3, pel_rgb888);
    keyed.set_color_key(0x000005);
    keyed.scale_from(src, 1, 1, scale_kind_average);
    EXPECT_EQ(pel_at(keyed, 0, 0), 0u);   // the key pixel left out
    EXPECT_EQ(keyed.key_on, 0);
}

TEST(ImageScale, SetKeyColorPacksTheColour)
{
    ImageRow image;
    image.create(1, 1, pel_rgb565);
    image.set_key_color(0xFF00FF00);
    EXPECT_EQ(image.key, 0x07E0u);
    EXPECT_EQ(image.key_on, 1);
    EXPECT_EQ(image.key_rgbx, 0xFF00FF00u);

    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFF00FF00, 0xFFFFFFFF};
    palette.set_argb(argb, 3);
    ImageRow indexed;
    indexed.create(1, 1, PelFmt(pel_p8, &palette));
    indexed.set_key_color(0xFF10F010);
    EXPECT_EQ(indexed.key, 1u);
    EXPECT_EQ(indexed.key_rgbx, 0xFF10F010u);
}

// A destination that already has the size and format is scaled into as a fresh one would be:
// the same pixels, its colour key off, its clip the whole image.
TEST(ImageScale, ADestinationOfTheSameSizeActsAsAFreshOne)
{
    std::mt19937 random(9);
    ImageRow src;
    src.create(9, 7, pel_rgb565);
    test::randomise(src, random);
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        ImageRow fresh, reused;
        fresh.scale_from(src, 4, 5, kind);
        reused.create(4, 5, pel_rgb565);
        test::randomise(reused, random);
        reused.set_color_key(0x1234);
        reused.clip_on = 1;
        reused.clip = Rect(1, 1, 2, 2);
        reused.scale_from(src, 4, 5, kind);
        EXPECT_EQ(pels(reused), pels(fresh)) << "kind " << kind;
        EXPECT_EQ(reused.key_on, 0);
        EXPECT_TRUE(reused.clip == Rect(0, 0, 4, 5));
    }
}

// An image whose release keeps its colour key, as a device surface's may.
class KeyKeepingImage : public ImageRow {
public:
    void release() override
    {
        const std::int32_t on = key_on;
        ImageRow::release();
        key_on = on;
    }
};

TEST(ImageScale, ADestinationOfTheSameSizeIsRecreatedAsItsOwnReleaseSays)
{
    std::mt19937 random(11);
    ImageRow src;
    src.create(9, 7, pel_rgb565);
    test::randomise(src, random);
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        ImageRow fresh;
        fresh.scale_from(src, 4, 5, kind);

        // Memory the caller lent stays untouched: the image takes a block of its own.
        std::vector<std::uint8_t> memory(4 * 5 * 2, 0xA5);
        ImageRow borrowed(4, 5, PelFmt(pel_rgb565), memory.data(), 8);
        borrowed.scale_from(src, 4, 5, kind);
        EXPECT_EQ(memory, std::vector<std::uint8_t>(memory.size(), 0xA5)) << "kind " << kind;
        EXPECT_TRUE(borrowed.owns_pixels);
        EXPECT_EQ(pels(borrowed), pels(fresh)) << "kind " << kind;

        // A key that survives the image's release survives the scaling.
        KeyKeepingImage keeper;
        keeper.create(4, 5, pel_rgb565);
        keeper.set_color_key(0x1234);
        keeper.scale_from(src, 4, 5, kind);
        EXPECT_EQ(keeper.key_on, 1) << "kind " << kind;
        EXPECT_EQ(keeper.key, 0x1234u);
        EXPECT_EQ(pels(keeper), pels(fresh)) << "kind " << kind;
    }
}

}  // namespace
}  // namespace orvel::g
