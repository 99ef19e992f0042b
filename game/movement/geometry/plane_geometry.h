// Plane and space geometry helpers shared by characters, collision and physics.
#pragma once

#include "foundation/math/vector.h"

namespace orvel::math {

// A box of space: its minimum corner, then its maximum corner.
struct Box3 {
    Vector3<float> min, max;
};

// A segment of space from `start` to `end`.
struct Segment3 {
    Vector3<float> start, end;
};

// The plane x * nx + y * ny + z * nz + d = 0 with a unit normal; all four 0 for no plane.
struct Plane {
    float nx = 0, ny = 0, nz = 0, d = 0;
};

// The angle reduced by fmod to one turn, then into [-pi, pi].
float reduce_angle(float angle);
// Distance of two points; each difference is rounded to a float before it is squared.
float distance_2d(const Vector2<float>& a, const Vector2<float>& b);
// Whether p lies in the triangle a, b, c, whatever its winding; edges and corners count as
// inside, and so does every point of the line through b and c.
bool point_in_triangle_2d(const Vector2<float>& a, const Vector2<float>& b,
                          const Vector2<float>& c, const Vector2<float>& p);
// Writes the centre of the box and returns it.
Vector3<float>& box_centre(const Box3& box, Vector3<float>& centre);
// Whether the segment meets the triangle a, b, c. `crossing` receives the point where the
// segment crosses the triangle's plane, also when that point lies outside the triangle; it is
// left alone when the segment does not reach the plane or runs parallel to it.
bool segment_triangle_intersection(const Vector3<float>& a, const Vector3<float>& b,
                                   const Vector3<float>& c, const Segment3& segment,
                                   Vector3<float>& crossing);
float distance_squared_to_segment(const Vector3<float>& p, const Segment3& segment);
// The point of the segment a-b nearest to p; a segment whose ends are equal yields that end.
Vector3<float> nearest_point_on_segment(const Vector3<float>& p, const Vector3<float>& a,
                                        const Vector3<float>& b);
// The plane through three points, its normal along (b - a) x (c - a); three points on one
// line (every component of the cross product within 2^-23 of 0) give the zero plane.
Plane plane_through_points(const Vector3<float>& a, const Vector3<float>& b,
                           const Vector3<float>& c);

}  // namespace orvel::math
