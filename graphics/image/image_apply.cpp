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
    // Under clipping the rectangle, cut to the clip, bounds the area; without, only its corner
    // counts and the area has the source rectangle's size.
    Rect s = src_rect ? *src_rect : src.bounds();
    Rect limit = bounds();
    if (clip_on == 1) limit.intersect(dst_rect), limit.intersect(clip);
    transfer_(*this, std::int64_t(dst_rect.left) - s.left, std::int64_t(dst_rect.top) - s.top, limit,
              src, s, op);
}

void Image::apply(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect, BOp& op)
{
    Rect s = src_rect ? *src_rect : src.bounds();
    Rect limit = bounds();
    if (clip_on == 1) limit.intersect(clip);
    transfer_(*this, std::int64_t(x) - s.left, std::int64_t(y) - s.top, limit, src, s, op);
}

}  // namespace orvel::g
