/*
 * Checks what happens around the pixel loops: which formats raise, which are ignored, how areas
 * are cut, and whether locks are balanced. Operations come from the image context, are held in an
 * OwnedOp that hands them back through FreeOp, and run through apply; fill and assign are the
 * direct forms. Images are prepared with a pattern or raw bytes, and the tests then compare
 * pixels, the bounds of changed pixels, or the counters of CountingImage. Setting clip_on changes
 * both the area and whether an unsupported format is noticed at all.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/core/exception.h"
#include "graphics/image/image_context.h"
#include "graphics/image/image_row.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::CountingImage;
using test::pel_at;
using test::pels;
using test::set_pel;

// Passes only if f throws an Exception with exactly this text. An exception of another type is not
// caught here and fails the calling test.
void expect_not_implemented(const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

// Source pixel (x, y) of a test pattern: distinct non-zero values.
std::uint32_t pattern_(std::int32_t x, std::int32_t y) { return std::uint32_t(0x1000 + y * 0x40 + x); }

// Values stay distinct while the width is at most 64, the step between rows. A 10 x 10 image ends
// at 0x1249, which fits 16 bits, and no value is 0, so copied pixels stand out from a destination
// cleared to 0.
void fill_pattern(ImageRow& image)
{
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x) set_pel(image, x, y, pattern_(x, y));
}

// Writes the memory directly because fill raises for index and raw formats. It covers whole rows,
// padding included, and needs a positive row_pitch.
void fill_bytes(ImageRow& image, std::uint8_t v)
{
    std::memset(image.pixels, v, std::size_t(image.row_pitch) * std::size_t(image.height));
}

TEST(ImageDispatch, FillOnIndexAndRawImagesRaises)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000};
    palette.set_argb(argb, 1);
    std::vector<PelFmt> formats{PelFmt(pel_p8), PelFmt(pel_p8, &palette), PelFmt(pel_raw16), PelFmt(pel_raw32)};
    for (const PelFmt& fmt : formats) {
        CountingImage image;
        image.create(4, 4, fmt);
        fill_bytes(image, 0x5A);
        auto before = pels(image);
        expect_not_implemented([&] { image.fill(1); });
        EXPECT_EQ(pels(image), before) << "code " << fmt.code;
        // The refusal comes before the image is locked, so there is no lock to release on this
        // path.
        EXPECT_EQ(image.locks, 0);
    }
    // Code 0 is different from the index and raw codes: its fill returns quietly and leaves the
    // bytes alone.
    ImageRow none;
    none.create(2, 2, pel_none);
    fill_bytes(none, 0x5A);
    none.fill(0x12345678);
    EXPECT_EQ(pel_at(none, 1, 1), 0x5A5A5A5Au);
}

TEST(ImageDispatch, IndexCopyBetweenIndexImages)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFFFFFFFF};
    palette.set_argb(argb, 2);
    ImageRow src, dst;
    src.create(4, 1, pel_p8);
    dst.create(4, 1, PelFmt(pel_p8, &palette));   // another palette: indices copied as they are
    // Index 200 is past both palette entries and must still arrive as 200, which shows that no
    // palette lookup takes place.
    const std::uint8_t values[] = {1, 3, 200, 3};
    std::memcpy(src.pixels, values, 4);
    fill_bytes(dst, 9);
    dst.assign(0, 0, src);
    EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{1, 3, 200, 3}));

    fill_bytes(dst, 9);
    // 0x103 has the low byte 3, so both pixels with index 3 are skipped and keep the 9 from the
    // fill.
    src.set_color_key(0x103);   // compared by its low byte
    dst.assign(0, 0, src);
    EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{1, 9, 200, 9}));

    // The draw operation does the same.
    fill_bytes(dst, 9);
    OwnedOp<BOp> draw(image_context().make_draw(), FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *draw);
    EXPECT_EQ(pels(dst), (std::vector<std::uint32_t>{1, 9, 200, 9}));
}

// Copies and draws into index images take only code-9 sources; into codes 10, 11 and 0 nothing.
TEST(ImageDispatch, CopiesThatChangeNothingSilently)
{
    const ImageContext& c = image_context();
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000};
    palette.set_argb(argb, 1);
    ImageRow src;
    src.create(3, 3, pel_rgb565);
    fill_pattern(src);
    for (const PelFmt& fmt : {PelFmt(pel_p8), PelFmt(pel_p8, &palette), PelFmt(pel_raw16), PelFmt(pel_raw32), PelFmt(pel_none)}) {
        for (BOp* op : {c.make_assign(), c.make_draw()}) {
            OwnedOp<BOp> owned(op, FreeOp{&c});
            ImageRow dst;
            dst.create(3, 3, fmt);
            fill_bytes(dst, 0x77);
            auto before = pels(dst);
            // The source is Rgb565, which has no conversion to any of these destinations. Copy and
            // draw then return without raising, whereas a constant-alpha blend into an index image
            // raises.
            dst.apply(0, 0, src, nullptr, *owned);
            EXPECT_EQ(pels(dst), before) << "code " << fmt.code;
        }
    }
}

TEST(ImageDispatch, SourcesWithoutConversionRaise)
{
    // The code-9 source is created without a palette here; with one it can be converted, as the
    // lock test below relies on.
    for (std::int32_t code : {pel_p8, pel_raw16, pel_raw32}) {
        CountingImage src, dst;
        src.create(3, 3, code);
        dst.create(3, 3, pel_rgb565);
        fill_bytes(dst, 0x77);
        auto before = pels(dst);
        for (BOp* op : {image_context().make_assign(), image_context().make_draw(), image_context().make_alpha_k(128)}) {
            OwnedOp<BOp> owned(op, FreeOp{&image_context()});
            expect_not_implemented([&] { dst.apply(0, 0, src, nullptr, *owned); });
        }
        EXPECT_EQ(pels(dst), before) << "code " << code;
        // Both counters must be 0: the pair is rejected before either image is locked.
        EXPECT_EQ(dst.locks + src.locks, 0);
    }
}

// A format without a loop raises whatever the area: also when the area lies outside the image or
// has no size. Only the clip rectangle ends an operation before its format is looked at.
TEST(ImageDispatch, UnsupportedFormatsRaiseAlsoForEmptyAreas)
{
    const ImageContext& c = image_context();
    const Rect outside(200, 200, 210, 210), none(1, 1, 1, 3);
    for (std::int32_t code : {pel_p8, pel_raw16}) {
        ImageRow image, empty;
        image.create(4, 4, code);
        empty.create(0, 0, code);
        expect_not_implemented([&] { image.fill(1, &outside); });
        expect_not_implemented([&] { image.fill(1, &none); });
        expect_not_implemented([&] { empty.fill(1); });
        image.clip_on = 1;
        image.clip = Rect(0, 0, 4, 4);
        // The clip is 4 x 4 and the rectangle starts at 200, so the cut leaves nothing and fill
        // returns before it reaches the format check that raised above.
        image.fill(1, &outside);   // cut away by the clip: nothing is looked at
    }

    ImageRow raw, dst, indexed;
    raw.create(2, 2, pel_raw32);
    dst.create(4, 4, pel_rgb565);
    dst.fill(0x1234);
    dst.key = 0x1234;   // for opaque_bounds: no pixel differs while dst is unchanged
    indexed.create(4, 4, pel_p8);
    const Rect zero(0, 0, 0, 2);
    expect_not_implemented([&] { dst.assign(200, 200, raw); });
    expect_not_implemented([&] { dst.assign(0, 0, raw, &zero); });
    OwnedOp<BOp> blend(c.make_alpha_k(100), FreeOp{&c});
    // A blend into an index image raises even at x = -50, where the 4-pixel-wide source misses the
    // image completely.
    expect_not_implemented([&] { indexed.apply(-50, 0, dst, nullptr, *blend); });
    expect_not_implemented([&] { indexed.apply(Rect(0, 0, 4, 4), dst, &zero, *blend); });
    // From here the clip comes first, so the same two copies from the raw image that raised above
    // return quietly.
    dst.clip_on = 1;
    dst.clip = Rect(0, 0, 4, 4);
    dst.assign(200, 200, raw);
    dst.assign(1, 1, raw, &zero);
    EXPECT_EQ(dst.opaque_bounds(), Rect(0, 0, 0, 0)) << "unchanged";

    // Supported pairs on such areas write nothing.
    ImageRow src;
    src.create(2, 2, pel_rgba8888);
    src.fill(0xFFFFFFFF);
    dst.clip_on = 0;
    for (BOp* op : {c.make_assign(), c.make_draw(), c.make_alpha_k(255)}) {
        OwnedOp<BOp> owned(op, FreeOp{&c});
        // The source is 2 pixels wide, so at x = -2 it ends exactly at the left edge. At (4, 4) it
        // starts just past the last pixel of the 4 x 4 image. Both touch the border without
        // overlapping, where an off-by-one in the cut would write.
        dst.apply(-2, 0, src, nullptr, *owned);
        dst.apply(4, 4, src, nullptr, *owned);
        dst.apply(Rect(1, 1, 3, 3), src, &zero, *owned);
    }
    EXPECT_EQ(dst.opaque_bounds(), Rect(0, 0, 0, 0)) << "unchanged";
}

TEST(ImageDispatch, ClippedCopyMovesTheSourceByTheCut)
{
    ImageRow src, dst;
    src.create(10, 10, pel_rgb565);
    fill_pattern(src);
    // Clipping is switched on before create, which then sets the clip to the whole new image; the
    // assertion below confirms it.
    dst.clip_on = 1;
    dst.create(100, 100, pel_rgb565);
    ASSERT_EQ(dst.clip, Rect(0, 0, 100, 100));
    dst.fill(0);
    dst.assign(-5, 0, src);
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 100; ++x) {
            // Five columns are cut off on the left, so the source moves by five as well:
            // destination (0, 0) shows source (5, 0), and only columns 0 to 4 are covered.
            std::uint32_t want = x < 5 && y < 10 ? pattern_(x + 5, y) : 0;
            ASSERT_EQ(pel_at(dst, x, y), want) << x << ", " << y;
        }

    dst.fill(0);
    dst.assign(200, 200, src);
    EXPECT_EQ(dst.opaque_bounds(), Rect(0, 0, 0, 0));

    // A clip rectangle inside the image.
    dst.fill(0);
    dst.clip = Rect(3, 4, 6, 100);
    dst.assign(0, 0, src);
    dst.key = 0;
    // The clip allows rows up to 100, but the source ends at row 10, so the written area is 3
    // columns by 6 rows.
    EXPECT_EQ(dst.opaque_bounds(), Rect(3, 4, 6, 10));
    EXPECT_EQ(pel_at(dst, 3, 4), pattern_(3, 4));
}

// Without clipping, areas reaching past either image are cut to it; the image is a window on a
// larger block whose guard bytes must stay as they are.
TEST(ImageDispatch, UnclippedAreasAreCutToBothImages)
{
    // The block has 110 rows of 240 bytes. The image starts 5 rows down and 10 bytes in, and its
    // 100 pixels take 200 bytes, so it owns rows 5 to 104 and byte columns 10 to 209. Everything
    // around that is guard.
    std::vector<std::uint8_t> block(120 * 2 * 110, 0xEE);
    ImageRow dst(100, 100, PelFmt(pel_rgb565), block.data() + 5 * 240 + 10, 240);
    ImageRow src;
    src.create(10, 10, pel_rgb565);
    fill_pattern(src);
    auto guard_intact = [&] {
        for (std::size_t i = 0; i < block.size(); ++i) {
            std::size_t row = i / 240, column = i % 240;
            bool inside = row >= 5 && row < 105 && column >= 10 && column < 210;
            if (!inside && block[i] != 0xEE) return false;
        }
        return true;
    };
    dst.fill(0);
    dst.assign(95, 95, src);
    for (std::int32_t y = 90; y < 100; ++y)
        for (std::int32_t x = 90; x < 100; ++x)
            EXPECT_EQ(pel_at(dst, x, y), x >= 95 && y >= 95 ? pattern_(x - 95, y - 95) : 0u) << x << ", " << y;
    EXPECT_TRUE(guard_intact());

    // A source rectangle past the source: only its part inside is copied, in place.
    dst.fill(0);
    Rect beyond(-3, 5, 20, 20);
    dst.assign(10, 10, src, &beyond);
    // The rectangle starts 3 columns left of the source, so the first real pixel, (0, 5), lands at
    // 10 + 3 = 13. Only rows 5 to 9 exist, which gives the 10 x 5 area checked below.
    EXPECT_EQ(pel_at(dst, 13, 10), pattern_(0, 5));
    EXPECT_EQ(pel_at(dst, 22, 14), pattern_(9, 9));
    EXPECT_EQ(dst.opaque_bounds(), Rect(13, 10, 23, 15));
    EXPECT_TRUE(guard_intact());

    // Fills and lines past the image.
    Rect wide(-20, -20, 150, 3);
    dst.fill(0x1234, &wide);
    EXPECT_EQ(pel_at(dst, 99, 2), 0x1234u);
    Image& image = dst;
    const ImageContext& c = image.context();
    for (UOp* op : {c.make_h_line(1, Point(-50, 50), 300, ~0u), c.make_v_line(1, Point(50, -50), 300, ~0u),
                    c.make_line(1, LineEnds{-50, -40, 170, 140}, 0)}) {
        OwnedOp<UOp> owned(op, FreeOp{&c});
        owned->dst = &dst;
        // The operation's rectangle itself reaches past the image, so it cannot be what keeps the
        // lines inside; the cut to the image must do that. The operation holds only a pointer to
        // it, so it has to live until apply returns.
        Rect outside(-10, -10, 120, 120);
        owned->rect = &outside;
        dst.apply(*owned);
    }
    EXPECT_TRUE(guard_intact());
}

// The rectangle form: with clipping on, the area is the destination rectangle cut to the clip, and
// the source rectangle moves by the cut and takes the area's size (cut to the source); with
// clipping off only the rectangle's top-left corner counts and the area has the source
// rectangle's size (cut to the image).
TEST(ImageDispatch, DestinationRectangleLimitsTheAreaOnlyUnderClipping)
{
    // Checking the source pixel at both the top-left and bottom-right corner of want catches a
    // wrong offset as well as a wrong size.
    struct Case {
        std::int32_t clip_on;
        Rect         place, src_rect, clip, want;   // want: the pixels written
        std::int32_t src_x, src_y;                  // the source pixel at want's top-left
    };
    // In the seventh case the source rectangle is only 3 x 6, but under clipping it takes the 10 x
    // 10 size of the area. From (2, 3) just 8 x 7 pixels remain in the source, so the result ends
    // at (12, 13). In the last case the clip cuts 3 columns and 2 rows, so the source starts at
    // (3, 2).
    const Case cases[] = {
        {0, Rect(4, 6, 7, 8), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Rect(4, 6, 14, 16), 0, 0},
        {0, Rect(4, 6, 7, 8), Rect(2, 3, 5, 9), Rect(0, 0, 20, 20), Rect(4, 6, 7, 12), 2, 3},
        {0, Rect(15, 15, 16, 16), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Rect(15, 15, 20, 20), 0, 0},
        {0, Rect(4, 6, 30, 30), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Rect(4, 6, 14, 16), 0, 0},
        {1, Rect(4, 6, 7, 8), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Rect(4, 6, 7, 8), 0, 0},
        {1, Rect(4, 6, 30, 30), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Rect(4, 6, 14, 16), 0, 0},
        {1, Rect(4, 6, 14, 16), Rect(2, 3, 5, 9), Rect(0, 0, 20, 20), Rect(4, 6, 12, 13), 2, 3},
        {1, Rect(4, 6, 7, 8), Rect(2, 3, 5, 9), Rect(0, 0, 20, 20), Rect(4, 6, 7, 8), 2, 3},
        {1, Rect(2, 2, 9, 9), Rect(0, 0, 10, 10), Rect(5, 4, 20, 7), Rect(5, 4, 9, 7), 3, 2},
    };
    for (const Case& c : cases) {
        ImageRow src, dst;
        src.create(10, 10, pel_rgb565);
        fill_pattern(src);
        dst.create(20, 20, pel_rgb565);
        // Cleared while clipping is still off, so the whole image becomes 0 and not just the part
        // inside the case's clip.
        dst.fill(0);
        dst.clip_on = c.clip_on;
        dst.clip = c.clip;
        OwnedOp<BOp> op(image_context().make_assign(), FreeOp{&image_context()});
        dst.apply(c.place, src, &c.src_rect, *op);
        dst.key = 0;
        EXPECT_EQ(dst.opaque_bounds(), c.want) << c.clip_on << " " << c.place.left << ", " << c.place.top;
        EXPECT_EQ(pel_at(dst, c.want.left, c.want.top), pattern_(c.src_x, c.src_y));
        EXPECT_EQ(pel_at(dst, c.want.right - 1, c.want.bottom - 1),
                  pattern_(c.src_x + c.want.width() - 1, c.src_y + c.want.height() - 1));
    }
}

TEST(ImageDispatch, SourceClipTakesNoPart)
{
    ImageRow src, dst;
    src.create(10, 10, pel_rgb565);
    fill_pattern(src);
    src.clip_on = 1;
    // If this clip counted, only 2 x 2 pixels would arrive; all 100 are expected.
    src.clip = Rect(0, 0, 2, 2);
    dst.create(20, 20, pel_rgb565);
    dst.fill(0);
    dst.assign(5, 5, src);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x) ASSERT_EQ(pel_at(dst, x + 5, y + 5), pattern_(x, y));
    dst.key = 0;
    EXPECT_EQ(dst.opaque_bounds(), Rect(5, 5, 15, 15));
}

TEST(ImageDispatch, FillsWithinTheClip)
{
    ImageRow image;
    image.clip_on = 1;
    image.create(10, 10, pel_rgb565);
    image.fill(0);
    image.clip = Rect(2, 3, 50, 7);
    image.fill(0xFFFF);
    // The clip's right edge of 50 is cut to the image width of 10.
    EXPECT_EQ(image.opaque_bounds(), Rect(2, 3, 10, 7));
    // The clip is opened to the full image first, otherwise the clearing fill would leave white
    // pixels from the previous step outside a smaller clip.
    image.clip = Rect(0, 0, 10, 10);
    image.fill(0);
    image.clip = Rect(0, 0, 4, 4);
    Rect outside(5, 5, 8, 8);
    image.fill(0xFFFF, &outside);
    EXPECT_EQ(image.opaque_bounds(), Rect(0, 0, 0, 0));
}

// Counts lock and unlock calls over copies, draws, blends, fills and lines, including a lock that
// fails halfway through an operation.
TEST(ImageDispatch, EveryLockIsReleased)
{
    const ImageContext& c = image_context();
    for (std::int32_t src_code : {pel_rgb565, pel_rgba8888, pel_p8}) {
        Palette palette;
        const std::uint32_t argb[] = {0xFF000000, 0x80FFFFFF};
        palette.set_argb(argb, 2);
        CountingImage src, dst;
        // The index source needs a palette here, since without one the operation would raise
        // before locking.
        src.create(6, 6, src_code == pel_p8 ? PelFmt(pel_p8, &palette) : PelFmt(src_code));
        fill_bytes(src, 1);
        dst.create(8, 8, pel_rgbx8888);
        for (BOp* op : {c.make_assign(), c.make_draw(), c.make_alpha_k(100)}) {
            OwnedOp<BOp> owned(op, FreeOp{&c});
            dst.apply(1, 1, src, nullptr, *owned);
            src.set_color_key(1);
            // Cut at the left and bottom but not empty, so this call locks too: three operations
            // with two calls each make the six locks expected below. For the index source the key
            // equals the index in every pixel, and the locks are still taken and released.
            dst.apply(-2, 3, src, nullptr, *owned);
            // Cleared so that the next operation starts again without a key.
            src.clear_color_key();
        }
        EXPECT_EQ(dst.locks, 6);
        EXPECT_EQ(src.locks, 6);
        EXPECT_EQ(dst.unlocks, dst.locks);
        EXPECT_EQ(src.unlocks, src.locks);

        // A failing source lock releases the destination's.
        src.fail_locks = true;
        OwnedOp<BOp> owned(c.make_assign(), FreeOp{&c});
        EXPECT_THROW(dst.apply(0, 0, src, nullptr, *owned), std::runtime_error);
        // The destination is locked before the source, so the exception must unwind through its
        // release.
        EXPECT_EQ(dst.unlocks, dst.locks);
    }
    CountingImage image;
    image.create(8, 8, pel_rgb888);
    image.fill(1);
    for (UOp* op : {c.make_h_line(1, Point(0, 0), 5, ~0u), c.make_v_line(1, Point(0, 0), 5, ~0u),
                    c.make_line(1, LineEnds{0, 0, 7, 3}, 0), c.make_h_line(1, Point(0, 20), 5, ~0u)}) {
        OwnedOp<UOp> owned(op, FreeOp{&c});
        owned->dst = &image;
        image.apply(*owned);
    }
    // One lock for the fill and one for each of the three lines that touch the image.
    EXPECT_EQ(image.locks, 4);   // the line outside the image takes no lock
    EXPECT_EQ(image.unlocks, 4);
}

TEST(ImageDispatch, FreeOpIgnoresNull)
{
    image_context().free_op(nullptr);
    ImageRow image;
    EXPECT_EQ(&image.context(), &image_context());
}

}  // namespace
}  // namespace orvel::g
