/*
 * Checks the image that keeps its pixels in memory row by row: its layout, pixel reads, colour
 * key, bounds, clones and locks. Small images get known raw values, and the tests then look at the
 * fields or read pixels back. They pin down what outlasts a call: creating again turns the key
 * off, a failed create leaves an empty image that can be created anew, borrowed memory outlives
 * the image, and a lock that failed is not released.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

#include "graphics/image/image_row.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::set_pel;

TEST(ImageRow, CreateSizesRowsAndResetsTheClip)
{
    ImageRow image;
    // With clipping on, create sets the clip to the whole new image; with it off, as in the second
    // half, the rectangle keeps its old value.
    image.clip_on = 1;
    image.create(4, 3, pel_rgb565);
    EXPECT_EQ(image.row_pitch, 8);
    EXPECT_EQ(image.row_pitch * image.height, 24);
    EXPECT_TRUE(image.owns_pixels);
    EXPECT_EQ(image.clip, Rect(0, 0, 4, 3));
    EXPECT_EQ(image.bounds(), Rect(0, 0, 4, 3));

    ImageRow unclipped;
    unclipped.clip = Rect(1, 2, 3, 4);
    unclipped.create(5, 5, pel_rgb888);
    // 5 * 3 = 15: rows are not padded to a multiple of four.
    EXPECT_EQ(unclipped.row_pitch, 15);
    EXPECT_EQ(unclipped.clip, Rect(1, 2, 3, 4));
    EXPECT_EQ(unclipped.bounds(), Rect(0, 0, 5, 5));   // whatever the clip rectangle
}

TEST(ImageRow, GetPixelByCode)
{
    struct Case {
        std::int32_t code;
        std::uint32_t stored, want;
    };
    // The raw codes and pel_none read as 0 whatever was stored.
    const Case cases[] = {
        {pel_rgb888, 0xAA112233, 0x112233},     // three bytes
        {pel_rgbx8888, 0x7F102030, 0x102030},   // filler byte dropped
        {pel_rgba8888, 0x7F102030, 0x7F102030},
        {pel_rgb565, 0xABCD, 0xABCD},
        {pel_rgbx5551, 0x8001, 0x8001},
        {pel_rgba4444, 0xF00F, 0xF00F},
        {pel_p8, 0xC8, 0xC8},
        {pel_raw16, 0x1234, 0},
        {pel_raw32, 0x12345678, 0},
        {pel_none, 0x12345678, 0},
    };
    for (const Case& c : cases) {
        ImageRow image;
        image.create(3, 2, c.code);
        // The last pixel of the last row, so a wrong pitch or pixel size would show.
        set_pel(image, 2, 1, c.stored);
        EXPECT_EQ(image.get_pixel(2, 1), c.want) << "code " << c.code;
    }
}

// A point outside the image is not read (the image here is a window on a larger block).
TEST(ImageRow, GetPixelOutsideTheImageGivesZero)
{
    // Four rows of six bytes. The image takes four bytes from the second byte of rows 1 and 2, so
    // it has memory on every side, and a read just past an edge would give 0xEEEE and not 0.
    std::vector<std::uint8_t> block(6 * 4, 0xEE);
    test::CountingImage image;
    image.pixels = block.data() + 6 + 1;
    image.row_pitch = 6;
    image.width = 2;
    image.height = 2;
    image.fmt = PelFmt(pel_rgb565);
    // The first points lie just past the edges; the extreme ones must be refused before an address
    // is computed from them.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 2}, std::pair{2, 2},
                        std::pair{INT32_MAX, 0}, std::pair{0, INT32_MIN}})
        EXPECT_EQ(image.get_pixel(x, y), 0u) << x << ", " << y;
    // Refused points take no lock; the valid read below takes one.
    EXPECT_EQ(image.locks, 0);
    EXPECT_EQ(image.get_pixel(1, 1), 0xEEEEu);
    EXPECT_EQ(image.locks, 1);
}

TEST(ImageRow, OpaqueBoundsOfPixelsOtherThanTheKey)
{
    ImageRow image;
    image.create(8, 9, pel_rgb565);
    image.key = 0xF81F;   // key_on plays no part
    image.fill(0xF81F);
    EXPECT_EQ(image.opaque_bounds(), Rect(0, 0, 0, 0));
    set_pel(image, 3, 5, 0x1234);
    // Right and bottom are exclusive, so a single pixel gives a rectangle of size 1 x 1.
    EXPECT_EQ(image.opaque_bounds(), Rect(3, 5, 4, 6));
    image.clip_on = 1;
    // The new pixel lies outside this clip and must still count.
    image.clip = Rect(0, 0, 1, 1);
    set_pel(image, 7, 8, 0x0001);
    EXPECT_EQ(image.opaque_bounds(), Rect(3, 5, 8, 9));

    ImageRow filler;
    filler.create(4, 4, pel_rgbx5551);
    filler.key = 0x0421;
    filler.fill(0x8421);
    EXPECT_EQ(filler.opaque_bounds(), Rect(0, 0, 0, 0));   // only bit 15 differs

    ImageRow empty;
    empty.create(0, 0, pel_rgba8888);
    EXPECT_EQ(empty.opaque_bounds(), Rect(0, 0, 0, 0));
}

// The bits each code compares with the key: filler bits never, alpha always; codes 10 and 11
// compare whole words, code 9 the byte, code 0 nothing.
TEST(ImageRow, OpaqueBoundsComparesTheBitsOfEachCode)
{
    struct Case {
        std::int32_t  code;
        std::uint32_t key, other;
        bool          differs;
    };
    const Case cases[] = {
        {pel_rgb888, 0x123456, 0x123457, true},
        {pel_rgbx8888, 0x00123456, 0xFF123456, false},
        {pel_rgba8888, 0x00123456, 0xFF123456, true},
        {pel_rgb565, 0x0123, 0x8123, true},
        {pel_rgba5551, 0x0123, 0x8123, true},
        {pel_rgbx4444, 0x0123, 0xF123, false},
        {pel_rgba4444, 0x0123, 0xF123, true},
        {pel_p8, 0x105, 0x05, false},
        {pel_p8, 0x05, 0x06, true},
        {pel_raw16, 0x1234, 0x9234, true},
        {pel_raw32, 0x12345678, 0x92345678, true},
        {pel_none, 0, 1, false},
    };
    for (const Case& c : cases) {
        ImageRow image;
        image.create(3, 3, c.code);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 3; ++x) set_pel(image, x, y, c.key);
        // One pixel differs from the key, so the bounds are either that pixel or, when the code
        // ignores the differing bits, empty. For pel_p8 a key of 0x105 is stored and compared as
        // 0x05.
        set_pel(image, 1, 2, c.other);
        image.key = c.key;
        EXPECT_EQ(image.opaque_bounds(), c.differs ? Rect(1, 2, 2, 3) : Rect(0, 0, 0, 0))
            << "code " << c.code << std::hex << " key " << c.key;
    }
}

TEST(ImageRow, ColourKeyIsOffAfterCreateAgain)
{
    ImageRow image;
    image.create(2, 2, pel_rgb565);
    image.set_color_key(0xF800);
    EXPECT_EQ(image.key_on, 1);
    EXPECT_EQ(image.key, 0xF800u);
    // 0xF800 is full red in Rgb565, and 31 of 31 widens to 0xFF.
    EXPECT_EQ(image.key_rgbx, 0xFF0000u);
    image.clear_color_key();
    EXPECT_EQ(image.key_on, 0);
    EXPECT_EQ(image.key, 0xF800u);
    // Turned on again so that create has a key to switch off.
    image.set_color_key(0xF800);
    image.create(3, 3, pel_rgb565);
    EXPECT_EQ(image.key_on, 0);

    // On an index image the key's colour is its palette entry's.
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0x80FF2010};
    palette.set_argb(argb, 2);
    ImageRow indexed;
    indexed.create(1, 1, PelFmt(pel_p8, &palette));
    indexed.set_color_key(1);
    EXPECT_EQ(indexed.key, 1u);
    // Entry 1 is 0x80FF2010; its alpha byte is left out.
    EXPECT_EQ(indexed.key_rgbx, 0xFF2010u);
}

TEST(ImageRow, RectIntersectionAndContains)
{
    // These do not meet. The left top corner is the larger of each pair, 20, and right and bottom
    // are raised from 10 to 20, so the result is empty and its size never negative.
    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(20, 20, 30, 30)), Rect(20, 20, 20, 20));
    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, -5, 15, 5)), Rect(5, 0, 10, 5));
    Rect r(0, 0, 10, 10);
    // intersect changes r itself and returns it, while intersection gives a new rectangle.
    EXPECT_EQ(&r.intersect(Rect(2, 3, 4, 5)), &r);
    EXPECT_EQ(r, Rect(2, 3, 4, 5));

    const Rect c(1, 2, 5, 6);
    // Left and top belong to the rectangle, right and bottom do not; RectF follows the same rule.
    EXPECT_TRUE(c.contains(1, 2));
    EXPECT_TRUE(c.contains(4, 5));
    EXPECT_FALSE(c.contains(5, 5));
    EXPECT_FALSE(c.contains(4, 6));
    EXPECT_FALSE(c.contains(0, 3));
    const RectF f(1, 2, 5, 6);
    EXPECT_TRUE(f.contains(4.99f, 5.99f));
    EXPECT_FALSE(f.contains(5.0f, 3.0f));
    EXPECT_FALSE(f.contains(0.99f, 3.0f));
}

TEST(ImageRow, OversizedOrNegativeCreateRaisesBadAlloc)
{
    struct Case {
        std::int32_t width, height, code;
    };
    // The limit holds for the pitch by itself: 0x20000000 * 4 is 2^31, one more than a signed
    // 32-bit number can hold, and is refused although no rows are asked for.
    const Case cases[] = {
        {70000, 70000, pel_rgba8888},   // 19.6e9 bytes: wraps in 32 bits
        {-1, 5, pel_rgb565},
        {5, -1, pel_rgb565},
        {0x20000000, 0, pel_rgba8888},   // a row pitch past 2^31 - 1
        {32768, 16384, pel_rgba8888},    // exactly 2^31
    };
    for (const Case& c : cases) {
        ImageRow image;
        // A valid image comes first, so the checks below also show that its pixels and size are
        // given up when the second create fails.
        image.create(4, 4, pel_rgb565);
        EXPECT_THROW(image.create(c.width, c.height, c.code), std::bad_alloc) << c.width << " x " << c.height;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        image.fill(0x1234);   // touches nothing
        image.create(2, 2, pel_rgb565);
        image.fill(0x1234);
        EXPECT_EQ(image.get_pixel(1, 1), 0x1234u);
    }
}

TEST(ImageRow, BorrowedMemoryStaysTheCallers)
{
    // Three rows of 10 bytes; four 2-byte pixels use 8 and leave a gap of 2.
    std::vector<std::uint8_t> memory(3 * 10, 0);
    {
        ImageRow image(4, 3, PelFmt(pel_rgb565), memory.data(), 10);
        EXPECT_FALSE(image.owns_pixels);
        image.fill(0xBEEF);
        EXPECT_EQ(image.get_pixel(3, 2), 0xBEEFu);
    }
    // Read after the image is gone. Row 2 begins at byte 20 with the low byte 0xEF; byte 27 is the
    // high byte of its last pixel, and 28 is the first of the gap.
    EXPECT_EQ(memory[20], 0xEF);
    EXPECT_EQ(memory[27], 0xBE);
    EXPECT_EQ(memory[28], 0);   // the gap after a row is left alone
    {
        ImageRow image(4, 3, PelFmt(pel_rgb565), memory.data(), 10);
        // create on a borrowing image lets go of the caller's memory and takes its own.
        image.create(2, 2, pel_rgb888);
        EXPECT_TRUE(image.owns_pixels);
        EXPECT_NE(image.pixels, memory.data());
    }
    EXPECT_EQ(memory[20], 0xEF);
}

TEST(ImageRow, CloneCopiesEveryPixelAndTheKey)
{
    std::vector<std::uint8_t> memory(2 * 12);
    // The 24 values run from 1 to 162 without repeating, so a misplaced byte shows.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 7 + 1);
    ImageRow image(2, 2, PelFmt(pel_rgbx8888), memory.data(), 12);   // rows with a gap
    image.set_color_key(image.get_pixel(0, 0));
    std::unique_ptr<Image> clone = image.clone();
    // clone returns the base type; the cast relies on the copy being an ImageRow too.
    auto& copy = static_cast<ImageRow&>(*clone);
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.height, 2);
    // The clone packs its rows: 2 * 4 = 8 bytes, against 12 in the source.
    EXPECT_EQ(copy.row_pitch, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(test::pel_at(copy, x, y), test::pel_at(image, x, y));
    EXPECT_EQ(copy.key_on, 1);
    EXPECT_EQ(copy.key, image.key);
    EXPECT_EQ(copy.key_rgbx, image.key_rgbx);

    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFFFFFFFF};
    palette.set_argb(argb, 2);
    ImageRow indexed;
    indexed.create(3, 1, PelFmt(pel_p8, &palette));
    EXPECT_TRUE(indexed.fmt.owns_palette);
    auto indexed_clone = indexed.clone();
    ASSERT_TRUE(indexed_clone->fmt.palettised());
    // The clone has a palette object of its own and does not point to the source's.
    EXPECT_NE(indexed_clone->fmt.palette, indexed.fmt.palette);
}

TEST(ImageRow, LockReleasesOnceAndNotAfterAFailedLock)
{
    test::CountingImage image;
    image.create(4, 4, pel_rgb565);
    {
        Image::Lock lock(image, lock_read);
        Rect r(1, 2, 3, 4);
        image.lock(lock, &r, lock_read);
        EXPECT_EQ(lock.rect, r);
        EXPECT_EQ(lock.pitch, 8);
        // Bits point at the rectangle's corner, 2 * 8 + 1 * 2 = 18 bytes into the pixels, while
        // the pitch stays that of the whole image.
        EXPECT_EQ(lock.bits, image.pixels + 2 * 8 + 1 * 2);
    }
    // The Lock object released its lock on leaving the block, once.
    EXPECT_EQ(image.locks, 1);
    EXPECT_EQ(image.unlocks, 1);
    image.fail_locks = true;
    {
        Image::Lock lock(image, lock_read);
        EXPECT_THROW(image.lock(lock, nullptr, lock_read), std::runtime_error);
        EXPECT_EQ(lock.bits, nullptr);
    }
    // Still 1 from the first block: the failed lock left bits null, and nothing was released.
    EXPECT_EQ(image.unlocks, 1);
}

}  // namespace
}  // namespace orvel::g
