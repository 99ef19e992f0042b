// Operations on each shape kind: frames, bounds, greatest distance, moves and stored form.
#pragma once

#include "game/movement/cls2/shapes.h"

namespace orvel::io {
class IStream;
class OStream;
}  // namespace orvel::io

namespace orvel::cls2 {

class Collidable;

// The shape placed by the collidable's frame.
Box     shape_to_world(const Box& box, const Collidable& frame);
Circle  shape_to_world(const Circle& circle, const Collidable& frame);
Point2  shape_to_world(const Point2& point, const Collidable& frame);
Segment shape_to_world(const Segment& segment, const Collidable& frame);
Tube    shape_to_world(const Tube& tube, const Collidable& frame);
Face    shape_to_world(const Face& face, const Collidable& frame);

// A world shape expressed in the collidable's frame.
Box     shape_to_local(const Box& box, const Collidable& frame);
Circle  shape_to_local(const Circle& circle, const Collidable& frame);
Point2  shape_to_local(const Point2& point, const Collidable& frame);
Segment shape_to_local(const Segment& segment, const Collidable& frame);
Tube    shape_to_local(const Tube& tube, const Collidable& frame);
Face    shape_to_local(const Face& face, const Collidable& frame);

Box shape_bounds(const Box& box);
Box shape_bounds(const Circle& circle);
Box shape_bounds(const Point2& point);
Box shape_bounds(const Segment& segment);
Box shape_bounds(const Tube& tube);
Box shape_bounds(const Face& face);

float shape_max_distance(const Box& box, Vec2 p);
float shape_max_distance(const Circle& circle, Vec2 p);
float shape_max_distance(const Point2& point, Vec2 p);
float shape_max_distance(const Segment& segment, Vec2 p);
float shape_max_distance(const Tube& tube, Vec2 p);
float shape_max_distance(const Face& face, Vec2 p);

void shape_shift(Box& box, Vec2 offset);
void shape_shift(Circle& circle, Vec2 offset);
void shape_shift(Point2& point, Vec2 offset);
void shape_shift(Segment& segment, Vec2 offset);
void shape_shift(Tube& tube, Vec2 offset);
void shape_shift(Face& face, Vec2 offset);

// Stored forms (points and circles as their raw floats):
//   Box      byte 0, centre (point), half width, half height
//   Circle   centre x, centre y, radius (12 bytes, no version)
//   Point2   x, y (8 bytes, no version)
//   Segment  byte 0, centre (point), direction (point), half length
//   Tube     byte 0, centre (point), direction (point), radius, half length
//   Face     byte 0, the three vertices (points)
void write_shape(io::OStream& stream, const Box& box);
void write_shape(io::OStream& stream, const Circle& circle);
void write_shape(io::OStream& stream, const Point2& point);
void write_shape(io::OStream& stream, const Segment& segment);
void write_shape(io::OStream& stream, const Tube& tube);
void write_shape(io::OStream& stream, const Face& face);
void read_shape(io::IStream& stream, Box& box);
void read_shape(io::IStream& stream, Circle& circle);
void read_shape(io::IStream& stream, Point2& point);
void read_shape(io::IStream& stream, Segment& segment);
void read_shape(io::IStream& stream, Tube& tube);
void read_shape(io::IStream& stream, Face& face);

}  // namespace orvel::cls2
