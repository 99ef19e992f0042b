// Points and rectangles of image coordinates.
#pragma once

#include <cstdint>

#include "foundation/math/box2.h"

namespace orvel::g {

using Point = math::Point2<std::int32_t>;

// Left, top, right, bottom as signed 32-bit integers; right and bottom lie outside, so the size is
// (right - left, bottom - top). Empty when either size is not positive.
struct Rect : math::Box2<std::int32_t> {
    using Box2::Box2;
    Rect() = default;

    bool empty() const { return right <= left || bottom <= top; }
    Rect& intersect(const Rect& other);            // in place; an empty result has zero size
    Rect  intersection(const Rect& other) const;   // a copy, intersected
    bool  contains(std::int32_t x, std::int32_t y) const;
};

// The same with 32-bit floats, for the end points of general lines.
struct RectF : math::Box2<float> {
    using Box2::Box2;
    RectF() = default;
    explicit RectF(const Rect& r)
        : Box2(float(r.left), float(r.top), float(r.right), float(r.bottom)) {}

    bool contains(float x, float y) const;
};

}  // namespace orvel::g
