// The shapes of the 2D collision primitives and the table of their kinds and stored names.
#pragma once

#include <cstdint>

#include "foundation/math/box2.h"
#include "foundation/math/vector.h"

namespace orvel::cls2 {

using Vec2 = math::Vector2<float>;
using Point2 = math::Point2<float>;
using Circle = math::Circle<float>;

inline Vec2   as_vector(const Point2& p) { return {p.x, p.y}; }
inline Point2 as_point(const Vec2& v) { return {v.x, v.y}; }

// An axis-aligned box: it never turns with its owner's frame, only its centre moves.
class Box {
public:
    Box() = default;
    Box(Vec2 centre_, Vec2 half_) : centre(centre_), half(half_) {}
    // The smallest box round the points min and max (min <= max on both axes).
    static Box from_extremes(Vec2 min, Vec2 max);

    float min_x() const { return centre.x - half.x; }
    float max_x() const { return centre.x + half.x; }
    float min_y() const { return centre.y - half.y; }
    float max_y() const { return centre.y + half.y; }
    bool  operator==(const Box&) const = default;

    Vec2 centre;
    Vec2 half;  // half width along x, half height along y
};

// A segment as centre, unit direction and half length; its ends are centre -/+ half length x
// direction. Two equal end points give the direction (1, 0) and the half length 0.
class Segment {
public:
    Segment() = default;
    Segment(Vec2 centre_, Vec2 direction_, float half_length_)
        : centre(centre_), direction(direction_), half_length(half_length_) {}
    static Segment from_ends(Vec2 a, Vec2 b);

    Vec2 first_end() const { return centre - direction.scaled(half_length); }
    Vec2 second_end() const { return centre + direction.scaled(half_length); }
    bool operator==(const Segment&) const = default;

    Vec2  centre;
    Vec2  direction;
    float half_length = 0;
};

// The band of the radius round a segment; the pair tests decide how its ends count.
class Tube {
public:
    Tube() = default;
    Tube(Vec2 centre_, Vec2 direction_, float radius_, float half_length_)
        : centre(centre_), direction(direction_), radius(radius_), half_length(half_length_) {}
    static Tube from_ends(Vec2 a, Vec2 b, float radius);

    Vec2    first_end() const { return centre - direction.scaled(half_length); }
    Vec2    second_end() const { return centre + direction.scaled(half_length); }
    Segment axis() const { return {centre, direction, half_length}; }
    bool    operator==(const Tube&) const = default;

    Vec2  centre;
    Vec2  direction;
    float radius = 0;
    float half_length = 0;
};

// A triangle by its three vertices in stored order.
class Face {
public:
    Face() = default;
    Face(Point2 a, Point2 b, Point2 c) : vertices{a, b, c} {}
    bool operator==(const Face&) const = default;

    Point2 vertices[3];
};

// Kinds: the row and column of the pair table. No primitive has the kinds 2 and 6; a primitive
// made for loading has kind_unset until its kind is read.
enum Kind : int32_t {
    kind_box = 0,
    kind_circle = 1,
    kind_point = 3,
    kind_segment = 4,
    kind_tube = 5,
    kind_face = 7,
    kind_unset = 8,
};
bool is_primitive_kind(int32_t kind);  // one of the six kinds above 0 to 7

// The kind of each shape and the name its primitive class is stored under.
template <class T>
struct ShapeTraits;
template <>
struct ShapeTraits<Box> {
    static constexpr int32_t     kind = kind_box;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Box>";
};
template <>
struct ShapeTraits<Circle> {
    static constexpr int32_t     kind = kind_circle;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::math::Circle<float> >";
};
template <>
struct ShapeTraits<Point2> {
    static constexpr int32_t     kind = kind_point;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::math::Point2<float> >";
};
template <>
struct ShapeTraits<Segment> {
    static constexpr int32_t     kind = kind_segment;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Segment>";
};
template <>
struct ShapeTraits<Tube> {
    static constexpr int32_t     kind = kind_tube;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Tube>";
};
template <>
struct ShapeTraits<Face> {
    static constexpr int32_t     kind = kind_face;
    static constexpr const char* stored_name =
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Face>";
};

}  // namespace orvel::cls2
