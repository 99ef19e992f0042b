// The shapes of the 2D collision primitives.
#include "game/movement/cls2/shapes.h"

namespace orvel::cls2 {

// ---- Box::from_extremes ----
Box Box::from_extremes(Vec2 min, Vec2 max)
{
    // Takes min and max as given: (0, 2) and (4, 8) give the centre (2, 5) and the half size (2,
    // 3). Swapped corners would give negative halves, so min_x() would exceed max_x().
    return {{(max.x + min.x) / 2, (max.y + min.y) / 2}, {(max.x - min.x) / 2, (max.y - min.y) / 2}};
}

// ---- Segment::from_ends ----
Segment Segment::from_ends(Vec2 a, Vec2 b)
{
    Vec2  d = b - a;
    float length = d.length();
    if (length == 0) return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, {1, 0}, 0};
    d.set_length(1);
    return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, d, length / 2};
}

// ---- Tube::from_ends ----
Tube Tube::from_ends(Vec2 a, Vec2 b, float radius)
{
    Segment axis = Segment::from_ends(a, b);
    // Tube takes the radius before the half length; both are floats, so swapping them would still
    // compile.
    return {axis.centre, axis.direction, radius, axis.half_length};
}

// ---- is_primitive_kind ----
bool is_primitive_kind(int32_t kind)
{
    // The kinds have gaps, so a plain range test would also accept 2 and 6.
    return kind == kind_box || kind == kind_circle || kind == kind_point ||
           kind == kind_segment || kind == kind_tube || kind == kind_face;
}

}  // namespace orvel::cls2
