/*
 * Checks copying between images by comparing the pixels left in the destination with a reference
 * rule or with values worked out by hand. One sweep covers the format pairings through the shared
 * pair checker. The other cases build tiny images, often a single row, and run assign on them to
 * pin down the fourth channel, colour keys, palettes, empty rectangles and overlap. Expected
 * values depend on what the destination held before, so it is filled before the copy.
 */
#include <gtest/gtest.h>

#include "graphics/image/image_context.h"
#include "pair_check.h"

namespace orvel::g {
namespace {

using test::pel_at;
using test::set_pel;

TEST(ImageCopy, EveryPairingMatchesThePixelRule)
{
    test::check_every_pairing([] { return image_context().make_assign(); }, test::copy_reference, 104);
}

// One pixel of a source format copied onto one destination pixel.
std::uint32_t copy_one(std::int32_t dc, std::uint32_t dv, std::int32_t sc, std::uint32_t sv)
{
    // The destination pixel is set before the copy because in some pairs part of it survives: 0x11
    // stays in byte 3 when Rgb888 goes onto Rgbx8888.
    ImageRow src, dst;
    src.create(1, 1, sc);
    dst.create(1, 1, dc);
    set_pel(src, 0, 0, sv);
    set_pel(dst, 0, 0, dv);
    dst.assign(0, 0, src);
    return pel_at(dst, 0, 0);
}

TEST(ImageCopy, FourthPartOfThe32BitPairs)
{
    EXPECT_EQ(copy_one(pel_rgbx8888, 0x11000000, pel_rgba8888, 0x7F102030), 0x7F102030u);   // alpha in byte 3
    EXPECT_EQ(copy_one(pel_rgba8888, 0x11000000, pel_rgbx8888, 0x7F102030), 0xFF102030u);
    EXPECT_EQ(copy_one(pel_rgbx8888, 0x11000000, pel_rgb888, 0x102030), 0x11102030u);       // kept
    EXPECT_EQ(copy_one(pel_rgbx8888, 0x11000000, pel_rgbx8888, 0x7F102030), 0x7F102030u);   // copied
    EXPECT_EQ(copy_one(pel_rgbx5551, 0x8000, pel_rgba5551, 0x7FFF), 0xFFFFu);               // bit 15 kept
    EXPECT_EQ(copy_one(pel_rgbx5551, 0x0000, pel_rgbx5551, 0x8001), 0x8001u);
    EXPECT_EQ(copy_one(pel_rgbx4444, 0xA000, pel_rgba4444, 0x0123), 0xA123u);
    // One alpha bit takes the top bit of the eight: 0x7F gives 0 and 0x80 gives 1, which lands in
    // bit 15.
    EXPECT_EQ(copy_one(pel_rgba5551, 0, pel_rgba8888, 0x7F000000), 0x0000u);
    EXPECT_EQ(copy_one(pel_rgba5551, 0, pel_rgba8888, 0x80000000), 0x8000u);
    // Green 63 of 63 widens to 0xFF, and a source without alpha yields alpha 0xFF.
    EXPECT_EQ(copy_one(pel_rgba8888, 0, pel_rgb565, 0x07E0), 0xFF00FF00u);
}

TEST(ImageCopy, Rgb565KeySkipsOnlyTheKey)
{
    for (std::int32_t dc = 1; dc <= 8; ++dc) {
        ImageRow src, dst;
        src.create(2, 1, pel_rgb565);
        set_pel(src, 0, 0, 0xF81F);
        set_pel(src, 1, 0, 0xF81E);
        src.set_color_key(0xF81F);
        dst.create(2, 1, dc);
        std::memset(dst.pixels, 0x5A, std::size_t(dst.row_pitch));
        // Read back rather than written as a constant, since the same 0x5A bytes form a different
        // value at each pixel width.
        const std::uint32_t untouched = pel_at(dst, 0, 0);
        dst.assign(0, 0, src);
        EXPECT_EQ(pel_at(dst, 0, 0), untouched) << dc;
        // The old value goes into the reference because the destination's fourth part may be kept.
        EXPECT_EQ(pel_at(dst, 1, 0), test::assign_ref(dc, pel_rgb565, untouched, 0xF81E)) << dc;

        src.clear_color_key();   // no pixel is skipped, whatever the key holds
        dst.assign(0, 0, src);
        EXPECT_EQ(pel_at(dst, 0, 0), test::assign_ref(dc, pel_rgb565, untouched, 0xF81F)) << dc;
    }
}

TEST(ImageCopy, PalettisedSourceKeyAndConvertedTable)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    palette.set_argb(argb, 4);
    ImageRow src;
    src.create(5, 1, PelFmt(pel_p8, &palette));
    const std::uint8_t indices[] = {0, 3, 1, 200, 2};
    std::memcpy(src.pixels, indices, 5);
    src.set_color_key(3);

    ImageRow first, second;
    for (ImageRow* dst : {&first, &second}) {
        dst->create(5, 1, pel_rgb565);
        dst->fill(0x1234);
        dst->assign(0, 0, src);
    }
    // Pixel 1 has index 3, the key, so the fill value 0x1234 shows through there. Index 200 lies
    // past the four entries and converts to 0.
    const std::vector<std::uint32_t> want{0xF800, 0x1234, 0x07E0, 0x0000, 0x001F};   // index 200: 0
    EXPECT_EQ(test::pels(first), want);
    EXPECT_EQ(test::pels(second), want);
    Palette& copy = *src.fmt.palette;
    EXPECT_EQ(copy.cache_code, pel_rgb565);
    const std::uint8_t* table = copy.cache.data();
    first.assign(0, 0, src);
    EXPECT_EQ(copy.cache.data(), table);   // the converted table is reused

    // A key above 255 skips nothing here.
    src.set_color_key(0x103);
    // 0x103 has the low byte 3, yet index 3 is now written as white. Copies between two index
    // images differ: they compare the low byte of the key.
    first.fill(0x1234);
    first.assign(0, 0, src);
    EXPECT_EQ(pel_at(first, 1, 0), 0xFFFFu);
}

TEST(ImageCopy, EmptySourceRectangleWritesNothing)
{
    ImageRow src, dst;
    src.create(4, 4, pel_rgb565);
    src.fill(0xFFFF);
    dst.create(4, 4, pel_rgb565);
    dst.fill(0);
    Rect empty(1, 1, 1, 3);
    dst.assign(0, 0, src, &empty);
    Rect inverted(3, 3, 1, 1);
    dst.assign(0, 0, src, &inverted);
    // With the key at 0, opaque_bounds encloses the pixels that differ from 0, so an empty result
    // proves that no 0xFFFF arrived.
    dst.key = 0;
    EXPECT_EQ(dst.opaque_bounds(), Rect(0, 0, 0, 0));
}

// Within one image, rows are taken top first and pixels left to right, each read when its turn
// comes.
TEST(ImageCopy, OverlappingCopyInOneImageKeepsTheProcessingOrder)
{
    for (std::int32_t code : {pel_rgb565, pel_rgb888, pel_p8}) {
        ImageRow image;
        image.create(5, 1, code);
        for (std::int32_t x = 0; x < 5; ++x) set_pel(image, x, 0, std::uint32_t(x + 1));
        Rect left(0, 0, 4, 1);
        image.assign(1, 0, image, &left);
        // The 1 written at x = 1 is the source of x = 2, and so on, so it spreads to the end. A
        // copy through a buffer, or memmove, would give 1, 1, 2, 3, 4 instead.
        EXPECT_EQ(test::pels(image), (std::vector<std::uint32_t>{1, 1, 1, 1, 1})) << code;
        for (std::int32_t x = 0; x < 5; ++x) set_pel(image, x, 0, std::uint32_t(x + 1));
        Rect right(1, 0, 5, 1);
        image.assign(0, 0, image, &right);
        // Moving left reads each pixel before it is overwritten, so the values shift intact and
        // the last 5 stays.
        EXPECT_EQ(test::pels(image), (std::vector<std::uint32_t>{2, 3, 4, 5, 5})) << code;

        // Rows go top first: a copy one row down repeats the first row.
        ImageRow column;
        column.create(1, 4, code);
        for (std::int32_t y = 0; y < 4; ++y) set_pel(column, 0, y, std::uint32_t(y + 1));
        Rect upper(0, 0, 1, 3);
        column.assign(0, 1, column, &upper);
        EXPECT_EQ(test::pels(column), (std::vector<std::uint32_t>{1, 1, 1, 1})) << code;
    }
}

}  // namespace
}  // namespace orvel::g
