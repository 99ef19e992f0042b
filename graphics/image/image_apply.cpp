// Clipping of drawing operations and the first selection of their slot.
#include <algorithm>

#include "graphics/image/image.h"
#include "graphics/image/op.h"

namespace orvel::g {

namespace {

// An area that came out empty, moved inside the image (rectangles are the caller's).
Rect empty_inside_(const Rect& area, const Image& image)
{
    const std::int32_t left = std::clamp(area.left, 0, std::max(image.width, 0));
    const std::int32_t top = std::clamp(area.top, 0, std::max(image.height, 0));
    return Rect(left, top, left, top);
}

// Transfers the source area s (cut to the source image) to the destination at offset (dx, dy),
// within limit (destination coordinates). Offsets are 64-bit: rectangles are the caller's. When
// nothing of it lies inside, the slots still run on an empty area, so that a pair of formats
// without a loop raises whatever the area.
void transfer_(Image& dst, std::int64_t dx, std::int64_t dy, const Rect& limit, Image& src, Rect s,
               BOp& op)
{
    s.intersect(src.bounds());
    std::int64_t l = std::max<std::int64_t>(s.left + dx, limit.left);
    std::int64_t t = std::max<std::int64_t>(s.top + dy, limit.top);
    std::int64_t r = std::min<std::int64_t>(s.right + dx, limit.right);
    std::int64_t b = std::min<std::int64_t>(s.bottom + dy, limit.bottom);
    Rect area, from;
    if (r <= l || b <= t) {
        area = empty_inside_(limit, dst);
        from = empty_inside_(s, src);
    } else {
        area = Rect{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
        from = Rect{std::int32_t(l - dx), std::int32_t(t - dy), std::int32_t(r - dx), std::int32_t(b - dy)};
    }
    op.rect = &area;
    op.dst = &dst;
    op.src = &src;
    op.src_rect = &from;
    select_slot_(dst, op);
}

// Whether the clip rectangle, while on, leaves nothing of the destination rectangle (l, t, r, b).
bool clipped_away_(const Image& image, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b)
{
    if (image.clip_on != 1) return false;
    return std::min<std::int64_t>(r, image.clip.right) <= std::max<std::int64_t>(l, image.clip.left) ||
           std::min<std::int64_t>(b, image.clip.bottom) <= std::max<std::int64_t>(t, image.clip.top);
}

}  // namespace

// ---- Image::apply -------------------------------------------------------------------------------
// Only the clip rectangle ends an operation before its slot: an area that is empty for another
// reason still selects the slot, which raises for a format without a loop.
void Image::apply(Op& op)
{
    const Rect whole = bounds();
    const Rect given = op.rect ? *op.rect : whole;
    if (clip_on == 1 && given.intersection(clip).empty()) return;
    Rect area = given.intersection(whole);
    if (clip_on == 1) area.intersect(clip);
    if (area.empty()) area = empty_inside_(area, *this);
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
    auto in_x = [&src](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, 0, std::max(src.width, 0))); };
    auto in_y = [&src](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, 0, std::max(src.height, 0))); };
    const Rect from{in_x(left), in_y(top), in_x(left + std::int64_t(t.right) - t.left),
                    in_y(top + std::int64_t(t.bottom) - t.top)};
    transfer_(*this, std::int64_t(t.left) - left, std::int64_t(t.top) - top, t.intersection(bounds()), src, from, op);
}

void Image::apply(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect, BOp& op)
{
    Rect s = src_rect ? *src_rect : src.bounds();
    if (clipped_away_(*this, x, y, std::int64_t(x) + s.right - s.left, std::int64_t(y) + s.bottom - s.top)) return;
    Rect limit = bounds();
    if (clip_on == 1) limit.intersect(clip);
    transfer_(*this, std::int64_t(x) - s.left, std::int64_t(y) - s.top, limit, src, s, op);
}

}  // namespace orvel::g
