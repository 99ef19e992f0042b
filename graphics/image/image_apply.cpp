// Clipping of drawing operations and the first selection of their slot.
#include <algorithm>

#include "graphics/image/image.h"
#include "graphics/image/op.h"

namespace orvel::g {

namespace {

// Transfers the source area s (cut to the source image) to the destination at offset (dx, dy),
// within limit (destination coordinates). Offsets are 64-bit: rectangles are the caller's.
void transfer_(Image& dst, std::int64_t dx, std::int64_t dy, const Rect& limit, Image& src, Rect s,
               BOp& op)
{
    s.intersect(src.bounds());
    std::int64_t l = std::max<std::int64_t>(s.left + dx, limit.left);
    std::int64_t t = std::max<std::int64_t>(s.top + dy, limit.top);
    std::int64_t r = std::min<std::int64_t>(s.right + dx, limit.right);
    std::int64_t b = std::min<std::int64_t>(s.bottom + dy, limit.bottom);
    if (r <= l || b <= t) return;
    Rect area{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
    Rect from{std::int32_t(l - dx), std::int32_t(t - dy), std::int32_t(r - dx), std::int32_t(b - dy)};
    op.rect = &area;
    op.dst = &dst;
    op.src = &src;
    op.src_rect = &from;
    dst.apply(static_cast<Op&>(op));
}

}  // namespace

// ---- Image::apply -------------------------------------------------------------------------------
void Image::apply(Op& op)
{
    Rect area = bounds();
    if (op.rect) area = op.rect->intersection(area);
    if (clip_on == 1) area.intersect(clip);
    if (area.empty()) return;
    op.rect = &area;
    select_slot_(*this, op);
}

void Image::apply(const Rect& dst_rect, Image& src, const Rect* src_rect, BOp& op)
{
    const Rect s = src_rect ? *src_rect : src.bounds();
    if (clip_on != 1) {
        // Without clipping only the rectangle's corner counts: the area has the source's size.
        transfer_(*this, std::int64_t(dst_rect.left) - s.left, std::int64_t(dst_rect.top) - s.top, bounds(), src, s,
                  op);
        return;
    }
    // Under clipping the area is the rectangle cut to the clip; the source rectangle moves by the
    // cut and takes the area's size (cut to the source before it is narrowed).
    const Rect t = dst_rect.intersection(clip);
    if (t.empty()) return;
    const std::int64_t left = std::int64_t(s.left) + t.left - dst_rect.left;
    const std::int64_t top = std::int64_t(s.top) + t.top - dst_rect.top;
    const std::int64_t l = std::max<std::int64_t>(left, 0), u = std::max<std::int64_t>(top, 0);
    const std::int64_t r = std::min<std::int64_t>(left + std::int64_t(t.right) - t.left, src.width);
    const std::int64_t b = std::min<std::int64_t>(top + std::int64_t(t.bottom) - t.top, src.height);
    if (r <= l || b <= u) return;
    const Rect from{std::int32_t(l), std::int32_t(u), std::int32_t(r), std::int32_t(b)};
    transfer_(*this, std::int64_t(t.left) - left, std::int64_t(t.top) - top, t.intersection(bounds()), src, from, op);
}

void Image::apply(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect, BOp& op)
{
    Rect s = src_rect ? *src_rect : src.bounds();
    Rect limit = bounds();
    if (clip_on == 1) limit.intersect(clip);
    transfer_(*this, std::int64_t(x) - s.left, std::int64_t(y) - s.top, limit, src, s, op);
}

}  // namespace orvel::g
