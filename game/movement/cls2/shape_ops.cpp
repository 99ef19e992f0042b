// Operations on each shape kind: frames, bounds, greatest distance, moves and stored form.
#include "game/movement/cls2/shape_ops.h"

#include <algorithm>
#include <cmath>

#include "foundation/io/object_stream.h"
#include "game/movement/cls2/collidable.h"
#include "game/movement/geometry/plane_geometry.h"

namespace orvel::cls2 {

namespace {

// In radians, the unit Vec2::rotate is given below.
constexpr float quarter_turn = 1.5707964f;

// The direction turned by the frame's angle, and back.
Vec2 turn_to_world(Vec2 d, const Collidable& frame)
{
    // Uses the angle alone and never the frame's position, since a direction has no place. With c
    // = 0 and s = 1, (1, 0) becomes (0, 1).
    float c = frame.cos_angle(), s = frame.sin_angle();
    return {d.x * c - d.y * s, d.x * s + d.y * c};
}
Vec2 turn_to_local(Vec2 d, const Collidable& frame)
{
    // The inverse turn, with the signs of the sine terms swapped. With c = 0 and s = 1, (0, 1)
    // goes back to (1, 0).
    float c = frame.cos_angle(), s = frame.sin_angle();
    return {c * d.x + s * d.y, c * d.y - s * d.x};
}

// The four corners of a tube's bounds: each end +/- radius x the direction turned a quarter.
void tube_corners(const Tube& tube, Vec2 corners[4])
{
    Vec2 n = tube.direction;
    // The sense of the turn does not matter, because the side vector is both added and subtracted
    // below.
    n.rotate(quarter_turn);
    // The side is as long as the radius only while the direction has unit length.
    Vec2 side = n.scaled(tube.radius);
    Vec2 a = tube.first_end(), b = tube.second_end();
    // Ends (-2, 0) and (2, 0) with radius 1 give corners at x = -2 and 2, y = -1 and 1. The
    // corners do not run round the outline in order, which is enough for callers that take a
    // minimum or maximum over them.
    corners[0] = a + side;
    corners[1] = a - side;
    corners[2] = b + side;
    corners[3] = b - side;
}

Box bounds_of_points(const Vec2* points, int count)
{
    // Starting from the first point keeps the origin out of the result: points (2, 2) and (3, 5)
    // must give 2..3 by 2..5, not 0..3 by 0..5. The count must therefore be at least 1.
    Vec2 lo = points[0], hi = points[0];
    for (int i = 1; i < count; ++i) {
        lo = {std::min(lo.x, points[i].x), std::min(lo.y, points[i].y)};
        hi = {std::max(hi.x, points[i].x), std::max(hi.y, points[i].y)};
    }
    return Box::from_extremes(lo, hi);
}

float max_distance_of_points(const Vec2* points, int count, Vec2 p)
{
    // Distances are not negative, so zero is a neutral start. Testing the corners of a
    // straight-edged shape is enough, as its farthest point from any place is a corner.
    float greatest = 0;
    for (int i = 0; i < count; ++i) greatest = std::max(greatest, math::distance_2d(points[i], p));
    return greatest;
}

void write_point(io::OStream& stream, Vec2 p)
{
    // Converted to Point2 so that a point inside a larger shape is stored just like a point shape.
    stream.write_value(as_point(p));
}
Vec2 read_point(io::IStream& stream)
{
    Point2 p;
    stream.read_value(p);
    return as_vector(p);
}

void skip_version(io::IStream& stream)
{
    // The value is dropped; the read is there to move the stream on to the first field.
    int8_t version = 0;
    stream.read_int8(version);
}

}  // namespace

// ---- shape_to_world ----
Box shape_to_world(const Box& box, const Collidable& frame)
{
    // Only the centre follows the frame. The half sizes are kept whatever the angle, so the box
    // stays parallel to the world axes.
    return {frame.to_world(box.centre), box.half};
}
Circle shape_to_world(const Circle& circle, const Collidable& frame)
{
    Vec2 c = frame.to_world({circle.x, circle.y});
    return {c.x, c.y, circle.radius};
}
Point2 shape_to_world(const Point2& point, const Collidable& frame)
{
    return as_point(frame.to_world(as_vector(point)));
}
Segment shape_to_world(const Segment& segment, const Collidable& frame)
{
    // Both ends are placed and the segment is rebuilt from them, so centre, direction and half
    // length come from the same two points.
    return Segment::from_ends(frame.to_world(segment.first_end()),
                              frame.to_world(segment.second_end()));
}
Tube shape_to_world(const Tube& tube, const Collidable& frame)
{
    // The centre is placed as a point but the direction is only turned; treating it as a point
    // would mix the frame's position into it.
    return {frame.to_world(tube.centre), turn_to_world(tube.direction, frame), tube.radius,
            tube.half_length};
}
Face shape_to_world(const Face& face, const Collidable& frame)
{
    // The vertices keep their order, which the stored form also follows.
    return {shape_to_world(face.vertices[0], frame), shape_to_world(face.vertices[1], frame),
            shape_to_world(face.vertices[2], frame)};
}

// ---- shape_to_local ----
Box shape_to_local(const Box& box, const Collidable& frame)
{
    // Mirrors shape_to_world: the half sizes pass unchanged, so going to local and back in one
    // frame does not grow the box.
    return {frame.to_local(box.centre), box.half};
}
Circle shape_to_local(const Circle& circle, const Collidable& frame)
{
    Vec2 c = frame.to_local({circle.x, circle.y});
    return {c.x, c.y, circle.radius};
}
Point2 shape_to_local(const Point2& point, const Collidable& frame)
{
    return as_point(frame.to_local(as_vector(point)));
}
Segment shape_to_local(const Segment& segment, const Collidable& frame)
{
    return Segment::from_ends(frame.to_local(segment.first_end()),
                              frame.to_local(segment.second_end()));
}
Tube shape_to_local(const Tube& tube, const Collidable& frame)
{
    // The direction needs the inverse turn, matching the turn that shape_to_world applies.
    return {frame.to_local(tube.centre), turn_to_local(tube.direction, frame), tube.radius,
            tube.half_length};
}
Face shape_to_local(const Face& face, const Collidable& frame)
{
    return {shape_to_local(face.vertices[0], frame), shape_to_local(face.vertices[1], frame),
            shape_to_local(face.vertices[2], frame)};
}

// ---- shape_bounds ----
Box shape_bounds(const Box& box)
{
    return box;
}
Box shape_bounds(const Circle& circle)
{
    return {{circle.x, circle.y}, {circle.radius, circle.radius}};
}
Box shape_bounds(const Point2& point)
{
    // A point's box has zero size but still a valid centre.
    return {as_vector(point), {0, 0}};
}
Box shape_bounds(const Segment& segment)
{
    // A segment parallel to an axis gives a box with a zero half size across it.
    Vec2 ends[2] = {segment.first_end(), segment.second_end()};
    return bounds_of_points(ends, 2);
}
Box shape_bounds(const Tube& tube)
{
    Vec2 corners[4];
    tube_corners(tube, corners);
    return bounds_of_points(corners, 4);
}
Box shape_bounds(const Face& face)
{
    Vec2 v[3] = {as_vector(face.vertices[0]), as_vector(face.vertices[1]),
                 as_vector(face.vertices[2])};
    return bounds_of_points(v, 3);
}

// ---- shape_max_distance ----
float shape_max_distance(const Box& box, Vec2 p)
{
    // For a box centred on (0, 0) with half sizes 3 and 4, the result from the centre is 5, and
    // from the corner (3, 4) it is 10, reached at the opposite corner.
    Vec2 corners[4] = {{box.min_x(), box.min_y()},
                       {box.max_x(), box.min_y()},
                       {box.max_x(), box.max_y()},
                       {box.min_x(), box.max_y()}};
    return max_distance_of_points(corners, 4, p);
}
float shape_max_distance(const Circle& circle, Vec2 p)
{
    // The farthest rim point lies on the line through the centre, on its far side: a centre 5 away
    // and a radius of 2 give 7. This holds for a point inside the circle too.
    return math::distance_2d({circle.x, circle.y}, p) + circle.radius;
}
float shape_max_distance(const Point2& point, Vec2 p)
{
    return math::distance_2d(as_vector(point), p);
}
float shape_max_distance(const Segment& segment, Vec2 p)
{
    Vec2 ends[2] = {segment.first_end(), segment.second_end()};
    return max_distance_of_points(ends, 2, p);
}
float shape_max_distance(const Tube& tube, Vec2 p)
{
    Vec2 corners[4];
    tube_corners(tube, corners);
    return max_distance_of_points(corners, 4, p);
}
float shape_max_distance(const Face& face, Vec2 p)
{
    Vec2 v[3] = {as_vector(face.vertices[0]), as_vector(face.vertices[1]),
                 as_vector(face.vertices[2])};
    return max_distance_of_points(v, 3, p);
}

// ---- shape_shift ----
void shape_shift(Box& box, Vec2 offset)
{
    box.centre = box.centre + offset;
}
void shape_shift(Circle& circle, Vec2 offset)
{
    circle.x += offset.x;
    circle.y += offset.y;
}
void shape_shift(Point2& point, Vec2 offset)
{
    point = as_point(as_vector(point) + offset);
}
void shape_shift(Segment& segment, Vec2 offset)
{
    // Direction and half length are derived again from the moved ends, so they may differ from the
    // old ones by rounding.
    segment = Segment::from_ends(segment.first_end() + offset, segment.second_end() + offset);
}
void shape_shift(Tube& tube, Vec2 offset)
{
    // The ends say nothing about the width, so the radius is handed over separately.
    tube = Tube::from_ends(tube.first_end() + offset, tube.second_end() + offset, tube.radius);
}
void shape_shift(Face& face, Vec2 offset)
{
    // The loop variable must be a reference, or copies would move and the face would stay where it
    // was.
    for (Point2& v : face.vertices) shape_shift(v, offset);
}

// ---- write_shape ----
void write_shape(io::OStream& stream, const Box& box)
{
    // The order of writes here must match the reads in read_shape for the same type, since the
    // fields carry no tags.
    stream.write_int8(0);
    write_point(stream, box.centre);
    stream.write_float(box.half.x);
    stream.write_float(box.half.y);
}
void write_shape(io::OStream& stream, const Circle& circle)
{
    stream.write_value(circle);
}
void write_shape(io::OStream& stream, const Point2& point)
{
    stream.write_value(point);
}
void write_shape(io::OStream& stream, const Segment& segment)
{
    stream.write_int8(0);
    write_point(stream, segment.centre);
    write_point(stream, segment.direction);
    stream.write_float(segment.half_length);
}
void write_shape(io::OStream& stream, const Tube& tube)
{
    stream.write_int8(0);
    write_point(stream, tube.centre);
    write_point(stream, tube.direction);
    stream.write_float(tube.radius);
    stream.write_float(tube.half_length);
}
void write_shape(io::OStream& stream, const Face& face)
{
    stream.write_int8(0);
    for (const Point2& v : face.vertices) stream.write_value(v);
}

// ---- read_shape ----
void read_shape(io::IStream& stream, Box& box)
{
    // Failures are not checked here; PrimitiveProxy::load tests the stream once the whole shape
    // has been read.
    skip_version(stream);
    box.centre = read_point(stream);
    stream.read_float(box.half.x);
    stream.read_float(box.half.y);
}
void read_shape(io::IStream& stream, Circle& circle)
{
    // There is no version byte to skip; skipping one would put each float a byte out of place.
    stream.read_value(circle);
}
void read_shape(io::IStream& stream, Point2& point)
{
    stream.read_value(point);
}
void read_shape(io::IStream& stream, Segment& segment)
{
    skip_version(stream);
    segment.centre = read_point(stream);
    // The direction is taken as stored and is not normalised again.
    segment.direction = read_point(stream);
    stream.read_float(segment.half_length);
}
void read_shape(io::IStream& stream, Tube& tube)
{
    skip_version(stream);
    tube.centre = read_point(stream);
    tube.direction = read_point(stream);
    // Radius comes before half length, as written; both are floats, so a swap would go unnoticed
    // by the stream.
    stream.read_float(tube.radius);
    stream.read_float(tube.half_length);
}
void read_shape(io::IStream& stream, Face& face)
{
    skip_version(stream);
    for (Point2& v : face.vertices) stream.read_value(v);
}

}  // namespace orvel::cls2
