// Clipping of line segments to a rectangle, in an integer form (T = int64_t, for horizontal and
// vertical lines, wide enough that end points never overflow) and a float form (T = float, for
// general lines). Internal to the library.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/math/box2.h"

namespace orvel::g {

template <class T>
using SegPoint = math::Point2<T>;

// Whether p and q are both non-zero with the same sign: what (p * q > 0) tests, without overflow.
template <class T>
bool same_side_(T p, T q)
{
    return (p > 0 && q > 0) || (p < 0 && q < 0);
}

// The bounding rectangle of a segment, both end points inside.
template <class T>
math::Box2<T> segment_bounds(const SegPoint<T>& a, const SegPoint<T>& b)
{
    T left = a.x < b.x ? a.x : b.x, top = a.y < b.y ? a.y : b.y;
    T dx = b.x > a.x ? b.x - a.x : a.x - b.x, dy = b.y > a.y ? b.y - a.y : a.y - b.y;
    return math::Box2<T>(left, top, left + dx + 1, top + dy + 1);
}

// Where the segment a-b crosses the horizontal edge from (x0, ye) to (x1, ye), if it does.
template <class T>
bool cross_h_edge(const SegPoint<T>& a, const SegPoint<T>& b, T x0, T x1, T ye, SegPoint<T>& out)
{
    if (a.x == b.x) {
        bool between = (a.y <= ye && ye <= b.y) || (b.y <= ye && ye <= a.y);
        if (x0 <= a.x && a.x <= x1 && between) {
            out = SegPoint<T>(a.x, ye);
            return true;
        }
        return false;
    }
    if (same_side_<T>(ye - b.y, ye - a.y)) return false;
    const SegPoint<T>& l = a.x < b.x ? a : b;
    const SegPoint<T>& r = a.x < b.x ? b : a;
    T slope = (r.y - l.y) / (r.x - l.x);
    if (slope == 0) return false;
    T x = l.x + (ye - l.y) / slope;
    if (x0 <= x && x <= x1) {
        out = SegPoint<T>(x, ye);
        return true;
    }
    return false;
}

// Where the segment a-b crosses the vertical edge from (xe, y0) to (xe, y1), if it does.
template <class T>
bool cross_v_edge(const SegPoint<T>& a, const SegPoint<T>& b, T xe, T y0, T y1, SegPoint<T>& out)
{
    if (a.x == b.x || same_side_<T>(xe - a.x, xe - b.x)) return false;
    const SegPoint<T>& l = a.x < b.x ? a : b;
    const SegPoint<T>& r = a.x < b.x ? b : a;
    T y = l.y + (r.y - l.y) / (r.x - l.x) * (xe - l.x);
    if (y0 <= y && y <= y1) {
        out = SegPoint<T>(xe, y);
        return true;
    }
    return false;
}

// The visible part a'-b' of the segment a-b in the rectangle (right and bottom exclusive); the
// end points are ordered by x first (equal x keeps the given order), so a' is the left one.
// The rectangle's pixel edges are its top and bottom rows and its left and right columns.
template <class T>
bool clip_segment(SegPoint<T> a, SegPoint<T> b, const math::Box2<T>& rect, SegPoint<T>& a_out,
                  SegPoint<T>& b_out)
{
    auto inside = [&rect](const SegPoint<T>& p) {
        return rect.left <= p.x && p.x < rect.right && rect.top <= p.y && p.y < rect.bottom;
    };
    if (a.x > b.x) std::swap(a, b);
    bool found_a = false, found_b = false;
    if (inside(a)) {
        a_out = a, found_a = true;
        if (inside(b)) {
            b_out = b;
            return true;
        }
    }
    if (inside(b)) b_out = b, found_b = true;
    const T last_column = rect.right - 1, last_row = rect.bottom - 1;
    const T a_edge = a.y < b.y ? rect.top : last_row;
    const T b_edge = a.y < b.y ? last_row : rect.top;
    SegPoint<T> p;
    if (cross_h_edge(a, b, rect.left, last_column, a_edge, p)) a_out = p, found_a = true;
    if (cross_v_edge(a, b, rect.left, rect.top, last_row, p)) a_out = p, found_a = true;
    if (cross_h_edge(a, b, rect.left, last_column, b_edge, p)) b_out = p, found_b = true;
    if (cross_v_edge(a, b, last_column, rect.top, last_row, p)) b_out = p, found_b = true;
    return found_a && found_b;
}

}  // namespace orvel::g
