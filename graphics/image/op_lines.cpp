/*
 * Draws horizontal, vertical and free lines of one pixel value. Both dispatch levels look at the
 * destination, so the second only confirms the structure, whose size picks the routine. Each
 * routine clips the segment first, locks just the bounds of what remains, and then writes relative
 * to the locked corner.
 */
#include "graphics/image/op_lines.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/image/segment_clip.h"

namespace orvel::g {

namespace {

std::uint32_t rotate_right_(std::uint32_t v, std::uint32_t n)
{
    // A count of 0 returns early because shifting a 32-bit value by 32 is undefined; counts wrap,
    // so 40 acts as 8.
    n &= 31;
    return n ? v >> n | v << (32 - n) : v;
}

// Copying exactly N bytes leaves the next pixel alone and allows an unaligned p, which three-byte
// pixels need.
template <int N>
void put_(std::uint8_t* p, std::uint32_t colour)
{
    std::memcpy(p, &colour, N);
}

math::Box2<std::int64_t> wide_(const Rect& r)
{
    return math::Box2<std::int64_t>(r.left, r.top, r.right, r.bottom);
}

// The boxes given here bound segments already clipped to a 32-bit rectangle, so the casts lose
// nothing.
Rect narrow_(const math::Box2<std::int64_t>& b)
{
    return Rect(std::int32_t(b.left), std::int32_t(b.top), std::int32_t(b.right), std::int32_t(b.bottom));
}

}  // namespace

// ---- draw_h_line --------------------------------------------------------------------------------
template <int N>
void draw_h_line(Image& image, const Rect& clip, std::uint32_t colour, Point start, std::int32_t length,
                 std::uint32_t pattern)
{
    using P = SegPoint<std::int64_t>;
    P a, b;
    // The end is computed in 64 bits because a start of 2000000000 plus a length of 1000000000
    // would overflow 32. Nothing is locked when no part is visible.
    if (!clip_segment(P(start.x, start.y), P(std::int64_t(start.x) + length, start.y), wide_(clip), a, b))
        return;
    const Rect area = narrow_(segment_bounds(a, b));
    Image::Lock lock(image, lock_read_write);
    image.lock(lock, &area, lock_read_write);
    // Clipped pixels still use up pattern bits, so the dashes stay put when the clip changes: with
    // start.x = -5 and a.x = 0, the first visible pixel takes bit 5.
    std::uint32_t bits = rotate_right_(pattern, std::uint32_t(a.x - start.x));
    std::uint8_t* p = lock.bits;
    // Bit 0 decides each pixel and the pattern repeats every 32; a clear bit leaves the pixel as
    // it was. 0x0000FFFF gives 16 drawn, then 16 skipped.
    for (std::int32_t n = area.width(); n > 0; --n, p += N, bits = rotate_right_(bits, 1))
        if (bits & 1) put_<N>(p, colour);
}

// ---- draw_v_line --------------------------------------------------------------------------------
template <int N>
void draw_v_line(Image& image, const Rect& clip, std::uint32_t colour, Point start, std::int32_t length,
                 std::uint32_t pattern)
{
    using P = SegPoint<std::int64_t>;
    P a, b;
    if (!clip_segment(P(start.x, start.y), P(start.x, std::int64_t(start.y) + length), wide_(clip), a, b))
        return;
    const Rect area = narrow_(segment_bounds(a, b));
    Image::Lock lock(image, lock_read_write);
    image.lock(lock, &area, lock_read_write);
    // Same phase rule by rows: from start.y = 10 with row 50 the first visible, the rotation is
    // 40, hence 8.
    std::uint32_t bits = rotate_right_(pattern, std::uint32_t(a.y - start.y));
    std::uint8_t* p = lock.bits;
    for (std::int32_t n = area.height(); n > 0; --n, p += lock.pitch, bits = rotate_right_(bits, 1))
        if (bits & 1) put_<N>(p, colour);
}

// ---- draw_line ----------------------------------------------------------------------------------
// Samples that fall outside the locked rectangle (the truncated bounds of the visible segment,
// cut to the clip rectangle) are dropped: fractional end points can put the last ones a column
// or row beyond it.
template <int N>
void draw_line(Image& image, const Rect& clip, std::uint32_t colour, const LineEnds& ends)
{
    using P = SegPoint<float>;
    P a, b;
    // Clipping happens while the ends are still floats, since converting a float outside the
    // integer range is undefined.
    if (!clip_segment(P(ends.x0, ends.y0), P(ends.x1, ends.y1), math::Box2<float>(RectF(clip)), a, b)) return;
    const math::Box2<float> fb = segment_bounds(a, b);
    Rect area{std::int32_t(fb.left), std::int32_t(fb.top), std::int32_t(fb.right), std::int32_t(fb.bottom)};
    area.intersect(clip);
    Image::Lock lock(image, lock_read_write);
    image.lock(lock, &area, lock_read_write);
    auto plot = [&](std::int32_t x, std::int32_t y) {
        // lock.bits addresses the top left pixel of area, so both coordinates are taken relative
        // to it.
        if (area.contains(x, y))
            put_<N>(lock.bits + std::ptrdiff_t(y - area.top) * lock.pitch + std::ptrdiff_t(x - area.left) * N, colour);
    };
    // u runs along the major axis (y when it spans more whole pixels), v along the other.
    const bool y_major = std::int32_t(std::fabs(b.x - a.x)) < std::int32_t(std::fabs(b.y - a.y));
    // Swaps the axes back, so that one loop serves steep and flat lines.
    auto plot_uv = [&](std::int32_t u, std::int32_t v) { y_major ? plot(v, u) : plot(u, v); };
    float u0 = y_major ? a.y : a.x, v0 = y_major ? a.x : a.y;
    float u1 = y_major ? b.y : b.x, v1 = y_major ? b.x : b.y;
    // The loop only counts upwards; v is swapped along with u to keep each end's pair together.
    if (u0 > u1) std::swap(u0, u1), std::swap(v0, v1);
    // A fractional start has its own sample, as the loop begins at the next whole u: for u0 = 2.5
    // this plots 2 and the loop starts at 3.
    plot_uv(std::int32_t(u0), std::int32_t(v0));
    const float slope = u1 == u0 ? 0.0f : (v1 - v0) / (u1 - u0);   // no run: 0, not 0 / 0
    // Moves v to that first whole u: u0 = 2.5, v0 = 1 and slope 0.5 give 1.25 at u = 3.
    float v = v0 + (std::ceil(u0) - u0) * slope;
    for (std::int32_t u = std::int32_t(std::ceil(u0)), last = std::int32_t(std::ceil(u1)); u <= last; ++u) {
        // floor, not a plain cast: -0.2 must become -1 and be dropped, where truncation would draw
        // it in row or column 0.
        plot_uv(u, std::int32_t(std::floor(v)));
        v += slope;
    }
}

// ---- UOpHLineStd --------------------------------------------------------------------------------
UOpHLineStd::UOpHLineStd(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern)
    : color(color), start(start), length(length), pattern(pattern)
{
}

template <class F>
void UOpHLineStd::apply_format_()
{
    // Selects by dst again, there being no source, so F and the P of the second level are the same
    // structure.
    run_implementation_<UOpHLineStdImplementation, F>(*this, *dst);
}

template <class F>
UOpHLineStdImplementation<F>::UOpHLineStdImplementation(const UOpHLineStd& op)
    : FormatSlots_<UOpHLineStd, UOpHLineStdImplementation<F>>(op)
{
}

template <class F>
template <class P>
void UOpHLineStdImplementation<F>::apply_format_()
{
    // Only the size of P matters, so formats with equally large pixels share one routine; rect
    // serves as the clip, while start may lie outside it.
    draw_h_line<int(sizeof(P))>(*this->dst, *this->rect, this->color, this->start, this->length, this->pattern);
}

// ---- UOpVLineStd --------------------------------------------------------------------------------
UOpVLineStd::UOpVLineStd(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern)
    : color(color), start(start), length(length), pattern(pattern)
{
}

template <class F>
void UOpVLineStd::apply_format_()
{
    run_implementation_<UOpVLineStdImplementation, F>(*this, *dst);
}

template <class F>
UOpVLineStdImplementation<F>::UOpVLineStdImplementation(const UOpVLineStd& op)
    : FormatSlots_<UOpVLineStd, UOpVLineStdImplementation<F>>(op)
{
}

template <class F>
template <class P>
void UOpVLineStdImplementation<F>::apply_format_()
{
    draw_v_line<int(sizeof(P))>(*this->dst, *this->rect, this->color, this->start, this->length, this->pattern);
}

// ---- UOpLineStd ---------------------------------------------------------------------------------
UOpLineStd::UOpLineStd(std::uint32_t color, const LineEnds& ends, std::uint32_t pattern)
    : color(color), ends(ends), pattern(pattern)
{
}

template <class F>
void UOpLineStd::apply_format_()
{
    run_implementation_<UOpLineStdImplementation, F>(*this, *dst);
}

template <class F>
UOpLineStdImplementation<F>::UOpLineStdImplementation(const UOpLineStd& op)
    : FormatSlots_<UOpLineStd, UOpLineStdImplementation<F>>(op)
{
}

template <class F>
template <class P>
void UOpLineStdImplementation<F>::apply_format_()
{
    // The ends stay fractional up to here; draw_line does the rounding after clipping to rect.
    draw_line<int(sizeof(P))>(*this->dst, *this->rect, this->color, this->ends);
}

}  // namespace orvel::g
