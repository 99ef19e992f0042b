/*
 * Checks horizontal, vertical and general lines, and plain fills, by reading the pixels back. For
 * lines, a small canvas is cleared, one operation is applied in white, and the coordinates that
 * are no longer zero come back as a set to compare. Cases worked out by hand come first; then the
 * line rules are written out a second time as reference functions, and random lines must give the
 * same sets. The random run has a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

    // Takes over op, which the caller has just made: OwnedOp gives it back to the shared context
    // when run ends. The image is cleared first, so nothing from an earlier run shows in the
    // result. A null rect leaves the whole image open to drawing.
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

// Both ends are included: row_(5, 2, 11) has ten points.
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
    // The length is the distance to the last pixel and not a count: 2 + 9 = 11, so ten pixels are
    // drawn.
    EXPECT_EQ(canvas.h_line(Point(2, 5), 9, 0xFFFFFFFF), row_(5, 2, 11));
    // Clipped at column 0: the pattern stays anchored at x = -5.
    const std::uint32_t pattern = 0x0F0F3C21;
    Points want;
    // A column's bit is its distance from the start, so column 0 takes bit 5; the line ends at -5
    // + 20 = 15.
    for (int x = 0; x <= 15; ++x)
        if (pattern >> ((x + 5) % 32) & 1) want.insert({x, 3});
    EXPECT_EQ(canvas.h_line(Point(-5, 3), 20, pattern), want);
    EXPECT_EQ(canvas.h_line(Point(-5, 3), 20, 1u << 5), (Points{{0, 3}}));
    // Negative length: to the left of the start; column x - 1 takes bit 31.
    EXPECT_EQ(canvas.h_line(Point(10, 4), -3, 1u << 31), (Points{{9, 4}}));
    // With all bits set, the line runs from 10 - 3 = 7 to the start itself, four pixels.
    EXPECT_EQ(canvas.h_line(Point(10, 4), -3, ~0u), row_(4, 7, 10));
    // Length 0: one pixel when bit 0 is set.
    EXPECT_EQ(canvas.h_line(Point(6, 6), 0, 1), (Points{{6, 6}}));
    EXPECT_EQ(canvas.h_line(Point(6, 6), 0, ~1u), Points{});
    // Rows outside the clip draw nothing; its top and bottom rows are drawn.
    Rect clip(2, 4, 18, 9);
    // The clip holds rows 4 to 8 and columns 2 to 17, so rows 3 and 9 are the nearest ones
    // outside.
    EXPECT_EQ(canvas.h_line(Point(0, 3), 19, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.h_line(Point(0, 9), 19, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.h_line(Point(0, 4), 19, ~0u, &clip), row_(4, 2, 17));
    EXPECT_EQ(canvas.h_line(Point(0, 8), 19, ~0u, &clip), row_(8, 2, 17));
    // Starts to the right of the clip and runs away from it.
    EXPECT_EQ(canvas.h_line(Point(20, 8), 5, ~0u, &clip), Points{});
}

TEST(ImageLines, VerticalLinePattern)
{
    Canvas canvas;
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, ~0u), column_(4, 7, 10));
    // Unlike a horizontal line of negative length, the pattern here counts from the topmost row
    // and not from the start; the start, row 10, takes bit 3.
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, 1), (Points{{4, 7}}));   // row 7 takes bit 0
    EXPECT_EQ(canvas.v_line(Point(4, 10), -3, 1u << 3), (Points{{4, 10}}));
    EXPECT_EQ(canvas.v_line(Point(4, 2), 5, 1u << 2), (Points{{4, 4}}));   // bit (Y - y)
    // In the clip's last column, from above its top: drawn from the top row down.
    Rect clip(3, 5, 9, 12);
    EXPECT_EQ(canvas.v_line(Point(8, 0), 8, ~0u, &clip), column_(8, 5, 8));
    // Rows 0 to 4 are cut off, yet row 5 still takes bit 5: for a start above the clip the pattern
    // counts from the unclipped start.
    EXPECT_EQ(canvas.v_line(Point(8, 0), 8, 1u << 5, &clip), (Points{{8, 5}}));
    // Column 9 is the clip's right edge, which is exclusive.
    EXPECT_EQ(canvas.v_line(Point(9, 0), 8, ~0u, &clip), Points{});
    EXPECT_EQ(canvas.v_line(Point(8, 0), 30, ~0u, &clip), column_(8, 5, 11));
    // Negative length from below the clip: the topmost drawn row takes bit (s - y) for the clipped
    // start s = 11, here 28; row 11 takes bit 2.
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, ~0u, &clip), column_(4, 5, 11));
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, 1u << 28, &clip), (Points{{4, 5}}));
    // Row 11 is six rows below the topmost drawn row: (28 + 6) % 32 = 2.
    EXPECT_EQ(canvas.v_line(Point(4, 15), -10, 1u << 2, &clip), (Points{{4, 11}}));
}

TEST(ImageLines, GeneralLines)
{
    Canvas canvas;
    // The line steps along x and floors y: 0, 0.5, 1, 1.5, 2 give rows 0, 0, 1, 1, 2. Exchanging
    // the ends must not change the pixels.
    EXPECT_EQ(canvas.line(0, 0, 4, 2), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(canvas.line(4, 2, 0, 0), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    // Higher than wide, so it steps along y and floors x instead.
    EXPECT_EQ(canvas.line(0, 0, 2, 4), (Points{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(canvas.line(5, 6, 5, 6), (Points{{5, 6}}));
    EXPECT_EQ(canvas.line(3, 1, 3, 4), column_(3, 1, 4));

    Canvas ten(10, 10);
    Points diagonal;
    for (int i = 0; i <= 9; ++i) diagonal.insert({i, i});
    // Truncating 0.5 gives the first pixel; the sample at 10, from rounding 9.9 up, lies outside
    // the image and is dropped.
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
    // Stored low byte first as 0x33, 0x22, 0x11; the top byte 0xAA has no place in three bytes.
    rgb.fill(0xAA112233);
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb.pixels[3 * i], 0x33);
        EXPECT_EQ(rgb.pixels[3 * i + 1], 0x22);
        EXPECT_EQ(rgb.pixels[3 * i + 2], 0x11);
    }
    ImageRow alpha;
    alpha.create(2, 2, pel_rgba5551);
    // Bit 15, the alpha bit, is clear in the value and must stay clear in the pixel.
    alpha.fill(0x7FFF);
    EXPECT_EQ(alpha.get_pixel(1, 1), 0x7FFFu);

    ImageRow odd;
    odd.create(9, 3, pel_rgb565);
    odd.fill(0);
    // Five pixels from an odd column: the neighbours on both sides and the rows above and below
    // must stay zero.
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
        // The part of the value that a pixel can hold: 0x234567 in three bytes, 0x4567 in two, all
        // of it in four.
        const std::uint32_t colour = 0xF1234567 & (code == pel_rgb888 ? 0xFFFFFF : code == pel_rgba4444 ? 0xFFFF : ~0u);
        // Each line alone passes through one of the pixels checked below: the row through (3, 1),
        // the column through (4, 3), the diagonal through (2, 2). None touches (0, 4).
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

// Lines are refused on index images with or without a palette, on a 16-bit format that carries a
// palette, and on raw formats. The refusal has to come before any lock, which the lock count
// shows, and leave the pixels as they were.
TEST(ImageLines, LinesOnIndexAndRawImagesRaise)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000};
    palette.set_argb(argb, 1);
    const ImageContext& c = image_context();
    for (const PelFmt& fmt : {PelFmt(pel_p8), PelFmt(pel_p8, &palette), PelFmt(pel_rgb565, &palette),
                              PelFmt(pel_raw16), PelFmt(pel_raw32)}) {
        test::CountingImage image;
        image.create(4, 4, fmt);
        // A known value in every byte makes a stray write visible.
        std::memset(image.pixels, 7, std::size_t(image.row_pitch) * 4);
        for (UOp* op : {c.make_h_line(1, Point(0, 0), 3, ~0u), c.make_v_line(1, Point(0, 0), 3, ~0u),
                        c.make_line(1, LineEnds{0, 0, 3, 3}, 0)}) {
            OwnedOp<UOp> owned(op, FreeOp{&c});
            owned->dst = &image;
            try {
                image.apply(*owned);
                ADD_FAILURE() << "no exception for code " << fmt.code;
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
            }
        }
        EXPECT_EQ(image.locks, 0) << fmt.code;
        for (std::int32_t i = 0; i < image.row_pitch * 4; ++i) ASSERT_EQ(image.pixels[i], 7) << fmt.code;
    }
}

// ---- reference of the line rules --------------------------------------------------------------
// Written out from the rules of the three lines, in floats for the general line (this program
// computes floats as the library does).

Points h_line_ref(const Rect& clip, std::int32_t x, std::int32_t y, std::int32_t length, std::uint32_t pattern)
{
    Points set;
    if (y < clip.top || y >= clip.bottom) return set;
    // Both x and x + length belong to the line, whichever is smaller, and right - 1 is the last
    // column inside. If nothing is left, from is greater than to and the loop does not run.
    const int from = std::max(std::min(x, x + length), clip.left), to = std::min(std::max(x, x + length), clip.right - 1);
    // Masking with 31 wraps negative distances too: column x - 1 gives -1 & 31 = 31.
    for (int column = from; column <= to; ++column)
        if (pattern >> ((column - x) & 31) & 1) set.insert({column, y});
    return set;
}

// The topmost pixel drawn takes bit (s - y), s being the row of the clipped start.
Points v_line_ref(const Rect& clip, std::int32_t x, std::int32_t y, std::int32_t length, std::uint32_t pattern)
{
    Points set;
    if (x < clip.left || x >= clip.right) return set;
    const int from = std::max(std::min(y, y + length), clip.top), to = std::min(std::max(y, y + length), clip.bottom - 1);
    // A start inside the clip gives s = y, so the topmost drawn row takes bit 0 even for a
    // negative length. A start above gives s = top, which is also the first drawn row, so each row
    // r takes bit r - y modulo 32.
    const int s = std::clamp(y, clip.top, clip.bottom - 1);
    for (int g = 0; from + g <= to; ++g)
        if (pattern >> ((g + s - y) & 31) & 1) set.insert({x, from + g});
    return set;
}

struct PointF {
    float x, y;
};

// Finds where the segment meets the horizontal line at ye, between x0 and x1 inclusive. out is
// written only when the result is true, so a caller may pass the same variable again and again.
bool cross_h_ref(PointF a, PointF b, float x0, float x1, float ye, PointF& out)
{
    // A vertical segment has no finite slope; it crosses at its own x when ye lies between its
    // ends.
    if (a.x == b.x) {
        if (!(x0 <= a.x && a.x <= x1 && ((a.y <= ye && ye <= b.y) || (b.y <= ye && ye <= a.y)))) return false;
        out = {a.x, ye};
        return true;
    }
    // A positive product means that both ends are on the same side of ye. Zero passes, so an end
    // lying on the line counts as a crossing.
    if ((ye - b.y) * (ye - a.y) > 0) return false;
    const PointF l = a.x < b.x ? a : b, r = a.x < b.x ? b : a;
    const float slope = (r.y - l.y) / (r.x - l.x);
    // A flat segment lying on ye has no single crossing, and the division below would be by zero;
    // its visible ends come from cross_v_ref.
    if (slope == 0) return false;
    const float x = l.x + (ye - l.y) / slope;
    if (!(x0 <= x && x <= x1)) return false;
    out = {x, ye};
    return true;
}

// The counterpart for the vertical line at xe. Segments with equal x are parallel to it and are
// refused, which leaves their crossings to cross_h_ref.
bool cross_v_ref(PointF a, PointF b, float xe, float y0, float y1, PointF& out)
{
    if (a.x == b.x || (xe - a.x) * (xe - b.x) > 0) return false;
    const PointF l = a.x < b.x ? a : b, r = a.x < b.x ? b : a;
    const float y = l.y + (r.y - l.y) / (r.x - l.x) * (xe - l.x);
    if (!(y0 <= y && y <= y1)) return false;
    out = {xe, y};
    return true;
}

// Samples outside the truncated bounds of the visible segment (cut to the clip) are dropped.
Points line_ref(const Rect& clip, PointF a, PointF b)
{
    const float left = float(clip.left), top = float(clip.top), right = float(clip.right), bottom = float(clip.bottom);
    // Right and bottom are exclusive here, while crossings are sought on the last row and column.
    // With right = 10, an end at x = 9.5 counts as inside although it lies beyond the edge line at
    // 9.
    auto inside = [&](PointF p) { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; };
    // From here on a is the left end, so a is matched with the left edge and b with the right one.
    // Ends with equal x keep their order.
    if (a.x > b.x) std::swap(a, b);
    PointF va{}, vb{}, p{};
    bool found_a = false, found_b = false;
    if (inside(a)) va = a, found_a = true;
    if (inside(b)) vb = b, found_b = true;
    // Each end is replaced by a crossing where there is one; the vertical edge is tried last and
    // wins over the horizontal one. An end that was inside can be replaced too, such as one
    // between bottom - 1 and bottom.
    if (!(found_a && found_b)) {
        // When y grows to the right, the line comes in through the top edge and leaves through the
        // bottom one; otherwise the two change places.
        const float a_edge = a.y < b.y ? top : bottom - 1, b_edge = a.y < b.y ? bottom - 1 : top;
        if (cross_h_ref(a, b, left, right - 1, a_edge, p)) va = p, found_a = true;
        if (cross_v_ref(a, b, left, top, bottom - 1, p)) va = p, found_a = true;
        if (cross_h_ref(a, b, left, right - 1, b_edge, p)) vb = p, found_b = true;
        if (cross_v_ref(a, b, right - 1, top, bottom - 1, p)) vb = p, found_b = true;
    }
    Points set;
    if (!(found_a && found_b)) return set;
    const float bl = std::min(va.x, vb.x), bt = std::min(va.y, vb.y);
    // One is added before truncation so that the far end is included. Ends at 0.5 and 3.2 give
    // int(0.5) = 0 and int(4.2) = 4, that is columns 0 to 3.
    Rect locked(int(bl), int(bt), int(bl + std::fabs(vb.x - va.x) + 1), int(bt + std::fabs(vb.y - va.y) + 1));
    locked.intersect(clip);
    // The truncated lengths are compared, and a tie steps along x: a segment 2.3 wide and 2.9 high
    // counts as 2 by 2 and is not y-major.
    const bool y_major = int(std::fabs(vb.x - va.x)) < int(std::fabs(vb.y - va.y));
    // u runs along the stepping axis and v across it; plot turns them back into x and y. A pixel
    // plotted twice is kept once by the set.
    auto plot = [&](int u, int v) {
        const int x = y_major ? v : u, y = y_major ? u : v;
        if (locked.contains(x, y)) set.insert({x, y});
    };
    float u0 = y_major ? va.y : va.x, v0 = y_major ? va.x : va.y, u1 = y_major ? vb.y : vb.x, v1 = y_major ? vb.x : vb.y;
    // u and v are exchanged together, so each pair stays one point and the loop can count upwards.
    if (u0 > u1) std::swap(u0, u1), std::swap(v0, v1);
    // The loop begins at the next whole u, so a fractional start needs its own pixel: for u0 = 0.5
    // the loop starts at 1.
    plot(int(u0), int(v0));
    // A segment without extent along u would divide by zero.
    const float slope = u1 == u0 ? 0.0f : (v1 - v0) / (u1 - u0);
    // Moves v to the first whole u: u0 = 0.5 with slope 1 adds 0.5. The loop then accumulates v,
    // and computing it afresh from u could round differently and floor to another pixel.
    float v = v0 + (std::ceil(u0) - u0) * slope;
    for (int u = int(std::ceil(u0)); u <= int(std::ceil(u1)); ++u, v += slope) plot(u, int(std::floor(v)));
    return set;
}

// Random lines, whole-number and fractional, in and around random clip rectangles.
TEST(ImageLines, RandomLinesFollowTheRules)
{
    std::mt19937 random(61);
    Canvas canvas(16, 12);
    auto between = [&](float lo, float hi) { return lo + (hi - lo) * float(random() % 10000) / 10000.0f; };
    // Stops after the first round with a failure, so one broken rule does not print thousands of
    // messages.
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
        const int l = int(random() % 10), t = int(random() % 8);
        // l is at most 9 and t at most 7, so the rectangle has at least one pixel and stays within
        // the 16 x 12 canvas.
        const Rect some(l, t, l + 1 + int(random() % unsigned(16 - l)), t + 1 + int(random() % unsigned(12 - t)));
        // About one round in four passes no rectangle; the reference then gets the bounds of the
        // whole image.
        const bool whole = random() % 4 == 0;
        const Rect clip = whole ? canvas.image.bounds() : some;
        const Rect* rect = whole ? nullptr : &some;

        PointF a{between(-6, 22), between(-6, 18)}, b{between(-6, 22), between(-6, 18)};
        // Whole-number ends, and the vertical and horizontal lines made below, would hardly ever
        // come up by chance among fractional values.
        if (random() % 3 == 0) a = {std::round(a.x), std::round(a.y)}, b = {std::round(b.x), std::round(b.y)};
        if (random() % 5 == 0) b.x = a.x;
        if (random() % 5 == 0) b.y = a.y;
        const Points line = canvas.run(image_context().make_line(0xFFFF, LineEnds{a.x, a.y, b.x, b.y}, 0), rect);
        EXPECT_EQ(line, line_ref(clip, a, b)) << "line (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y
                                              << ") in (" << clip.left << ", " << clip.top << ", " << clip.right
                                              << ", " << clip.bottom << ")";

        // Starts run from -8 to 21 and from -6 to 17, so they fall on every side of the canvas as
        // well as on it.
        const std::int32_t x = std::int32_t(random() % 30) - 8, y = std::int32_t(random() % 24) - 6;
        // From -30 to 29: at most 31 pixels, so no pattern bit is used twice in a line.
        const std::int32_t length = std::int32_t(random() % 60) - 30;
        const std::uint32_t pattern = random();
        EXPECT_EQ(canvas.h_line(Point(x, y), length, pattern, rect), h_line_ref(clip, x, y, length, pattern))
            << "h-line (" << x << ", " << y << ") length " << length;
        EXPECT_EQ(canvas.v_line(Point(x, y), length, pattern, rect), v_line_ref(clip, x, y, length, pattern))
            << "v-line (" << x << ", " << y << ") length " << length;
    }
}

}  // namespace
}  // namespace orvel::g
