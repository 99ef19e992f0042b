/*
 * Intersects rectangles and tests points against them, with right and bottom edges outside.
 */
#include "graphics/image/rect.h"

#include <algorithm>

namespace orvel::g {

// ---- Rect::intersect ----------------------------------------------------------------------------
Rect& Rect::intersect(const Rect& other)
{
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    // Left and top must be final before this clamp, which stops the size going negative: spans
    // 0..10 and 20..30 give left 20 and right max(10, 20) = 20, so width 0.
    right = std::max(std::min(right, other.right), left);
    bottom = std::max(std::min(bottom, other.bottom), top);
    return *this;
}

// ---- Rect::intersection -------------------------------------------------------------------------
Rect Rect::intersection(const Rect& other) const
{
    Rect r = *this;
    return r.intersect(other);
}

// ---- Rect::contains -----------------------------------------------------------------------------
bool Rect::contains(std::int32_t x, std::int32_t y) const
{
    return left <= x && x < right && top <= y && y < bottom;
}

// ---- RectF::contains ----------------------------------------------------------------------------
bool RectF::contains(float x, float y) const
{
    // The half-open test means an empty rectangle contains no point, and a NaN coordinate fails
    // too.
    return left <= x && x < right && top <= y && y < bottom;
}

}  // namespace orvel::g
