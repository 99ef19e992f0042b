#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "foundation/core/exception.h"
#include "graphics/image/image_context.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::pel_at;
using Points = std::set<std::pair<int, int>>;

// A cleared Rgb565 canvas; run() applies one operation in white and returns the pixels it set.
struct Canvas {
    explicit Canvas(std::int32_t w = 20, std::int32_t h = 20) { image.create(w, h, pel_rgb565); }

    Points run(UOp* op, const Rect* rect = nullptr)
    {
        image.fill(0);
        OwnedOp<UOp> owned(op, FreeOp{&image_context()});
        owned->dst = &image;
        owned->rect = rect;
        image.apply(*owned);
        Points set;
        for (std::int32_t y = 0; y < image.height; ++y)
            for (std::int32_t x = 0; x < image.width; ++x)
                if (pel_at(image, x, y) != 0) set.insert({x, y});
        return set;
    }
    Points h_line(Point start, std::int32_t length, std::uint32_t pattern, const Rect* rect = nullptr)
    {
        return run(image_context().make_h_line(0xFFFF, start, length, pattern), rect);
    }
    Points v_line(Point start, std::int32_t length, std::uint32_t pattern, const Rect* rect = nullptr)
    {
        return run(image_context().make_v_line(0xFFFF, start, length, pattern), rect);
    }
    Points line(float x0, float y0, float x1, float y1)
    {
        return run(image_context().make_line(0xFFFF, LineEnds{x0, y0, x1, y1}, 0));
    }

    ImageRow image;
};

Points row_(int y, int x0, int x1)
{
    Points p;
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
}

Points column_(int x, int y0, int y1)
{
    Points p;
    for (int y = y0; y <= y1; ++y) p.insert({x, y});
    return p;
}

TEST(ImageLines, HorizontalLinePattern)
{
    Canvas canvas;
    EXPECT_EQ(canvas.h_line(Point(2, 5), 9, 0xFFFFFFFF), row_(5, 2, 11));
    // Clipped at column 0: the pattern stays anchored at x = -5.
    const std::uint32_t pattern = 0x0F0F3C21;
    Points want;
    for (int x = 0; x <= 15; ++x)
        if (pattern >> ((x + 5) % 32) & 1) want.insert({x, 3});
    EXPECT_EQ(canvas.h_line(Point(-5, 3), 20, pattern), want);
    EXPECT_EQ(canvas.h_line(Point(-5, 3), 20, 1u << 5), (Points{{0, 3}}));
    // Negative length: to the left of the start; column x - 1 takes bit 31.
    EXPECT_EQ(canvas.h_line(Point(10, 4), -3, 1u << 31), (Points{{9, 4}}));
    EXPECT_EQ(canvas.h_line(Point(10, 4), -3, ~0u), row_(4, 7, 10));
    // Length 0: one pixel when bit 0 is set.
    EXPECT_EQ(canvas.h_line(Point(6, 6), 0, 1), (Points{{6, 6}}));
    EXPECT_EQ(canvas.h_line(Point(6, 6), 0, ~1u), Points{});
    // Rows outside the clip draw nothing; its top and bottom rows are drawn.
    Rect clip(2, 4, 18, 9);
    EXPECT_EQ(canvas.h_line(Point(0, 3), 19, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.h_line(Point(0, 9), 19, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.h_line(Point(0, 4), 19, ~0u, &clip), row_(4, 2, 17));
    EXPECT_EQ(canvas.h_line(Point(0, 8), 19, ~0u, &clip), row_(8, 2, 17));
    EXPECT_EQ(canvas.h_line(Point(20, 8), 5, ~0u, &clip), Points{});
}

TEST(ImageLines, VerticalLinePattern)
{
    Canvas canvas;
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, ~0u), column_(4, 7, 10));
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, 1), (Points{{4, 7}}));   // row 7 takes bit 0
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, 1u << 3), (Points{{4, 10}}));
    EXPECT_EQ(canvas.v_line(Point(4, 2), 5, 1u << 2), (Points{{4, 4}}));   // bit (Y - y)
    // In the clip's last column, from above its top: drawn from the top row down.
    Rect clip(3, 5, 9, 12);
    EXPECT_EQ(canvas.v_line(Point(8, 0), 8, ~0u, &clip), column_(8, 5, 8));
    EXPECT_EQ(canvas.v_line(Point(8, 0), 8, 1u << 5, &clip), (Points{{8, 5}}));
    EXPECT_EQ(canvas.v_line(Point(9, 0), 8, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.v_line(Point(8, 0), 30, ~0u, &clip), column_(8, 5, 11));
    // Negative length from below the clip: the topmost drawn row takes bit (s - y) for the clipped
    // start s = 11, here 28; row 11 takes bit 2.
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, ~0u, &clip), column_(4, 5, 11));
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, 1u << 28, &clip), (Points{{4, 5}}));
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, 1u << 2, &clip), (Points{{4, 11}}));
}

TEST(ImageLines, GeneralLines)
{
    Canvas canvas;
    EXPECT_EQ(canvas.line(0, 0, 4, 2), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(canvas.line(4, 2, 0, 0), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(canvas.line(0, 0, 2, 4), (Points{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(canvas.line(5, 6, 5, 6), (Points{{5, 6}}));
    EXPECT_EQ(canvas.line(3, 1, 3, 4), column_(3, 1, 4));

    Canvas ten(10, 10);
    Points diagonal;
    for (int i = 0; i <= 9; ++i) diagonal.insert({i, i});
    EXPECT_EQ(ten.line(0.5f, 0.5f, 9.9f, 9.9f), diagonal);
    EXPECT_EQ(ten.line(0.5f, 0, 3.2f, 0), row_(0, 0, 3));
    EXPECT_EQ(ten.line(-5, 2, 30, 2), row_(2, 0, 9));
    EXPECT_EQ(ten.line(12, 0, 12, 9), Points{});
    // The last float below the clip's edge: no sample past the image.
    EXPECT_EQ(ten.line(0.1f, 5, std::nextafter(10.0f, 0.0f), 5), row_(5, 0, 9));
}

TEST(ImageLines, FillsWriteThePixelValueWhole)
{
    ImageRow rgb;
    rgb.create(3, 2, pel_rgb888);
    rgb.fill(0xAA112233);
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb.pixels[3 * i], 0x33);
        EXPECT_EQ(rgb.pixels[3 * i + 1], 0x22);
        EXPECT_EQ(rgb.pixels[3 * i + 2], 0x11);
    }
    ImageRow alpha;
    alpha.create(2, 2, pel_rgba5551);
    alpha.fill(0x7FFF);
    EXPECT_EQ(alpha.get_pixel(1, 1), 0x7FFFu);

    ImageRow odd;
    odd.create(9, 3, pel_rgb565);
    odd.fill(0);
    Rect r(1, 1, 6, 2);
    odd.fill(0xABCD, &r);
    EXPECT_EQ(test::pels(odd), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0xABCD, 0xABCD, 0xABCD, 0xABCD, 0xABCD, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ImageRow word;
    word.create(2, 1, pel_rgbx8888);
    word.set_color_key(0x123456);   // fills ignore the key
    word.fill(0xEE123456);
    EXPECT_EQ(pel_at(word, 1, 0), 0xEE123456u);
}

TEST(ImageLines, LinesWriteEveryPixelSize)
{
    for (std::int32_t code : {pel_rgb888, pel_rgba8888, pel_rgba4444}) {
        ImageRow image;
        image.create(5, 5, code);
        image.fill(0);
        image.set_color_key(0);   // lines ignore the key
        const ImageContext& c = image_context();
        const std::uint32_t colour = 0xF1234567 & (code == pel_rgb888 ? 0xFFFFFF : code == pel_rgba4444 ? 0xFFFF : ~0u);
        for (UOp* op : {c.make_h_line(0xF1234567, Point(0, 1), 4, ~0u), c.make_v_line(0xF1234567, Point(4, 0), 4, ~0u),
                        c.make_line(0xF1234567, LineEnds{0, 0, 4, 4}, 0)}) {
            OwnedOp<UOp> owned(op, FreeOp{&c});
            owned->dst = &image;
            image.apply(*owned);
        }
        EXPECT_EQ(pel_at(image, 3, 1), colour) << code;
        EXPECT_EQ(pel_at(image, 4, 3), colour) << code;
        EXPECT_EQ(pel_at(image, 2, 2), colour) << code;
        EXPECT_EQ(pel_at(image, 0, 4), 0u) << code;
    }
}

TEST(ImageLines, LinesOnIndexImagesRaise)
{
    ImageRow image;
    image.create(4, 4, pel_p8);
    std::memset(image.pixels, 7, 16);
    const ImageContext& c = image_context();
    for (UOp* op : {c.make_h_line(1, Point(0, 0), 3, ~0u), c.make_v_line(1, Point(0, 0), 3, ~0u),
                    c.make_line(1, LineEnds{0, 0, 3, 3}, 0)}) {
        OwnedOp<UOp> owned(op, FreeOp{&c});
        owned->dst = &image;
        EXPECT_THROW(image.apply(*owned), Exception);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.pixels[i], 7);
}

}  // namespace
}  // namespace orvel::g
