// Plane and space geometry helpers shared by characters, collision and physics.
#include "game/movement/geometry/plane_geometry.h"

#include <cmath>

namespace orvel::math {

namespace {

// Stateless helpers on points, segments, triangles and boxes. The triangle crossing test takes its
// plane from plane_through_points and its inside test from point_in_triangle_2d, and the distance
// to a segment rests on the nearest point. Degenerate input has a defined answer: a triangle
// without area yields the zero plane, which the crossing test then treats like a parallel one.
constexpr float epsilon = 1.1920929e-7f;  // 2^-23

// Positive when p, q, r run counter-clockwise.
float orient(const Vector2<float>& p, const Vector2<float>& q, const Vector2<float>& r)
{
    // Twice the signed area of the triangle: (0,0), (1,0), (0,1) gives 1, the reverse order -1.
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

}  // namespace

// ---- reduce_angle ----
float reduce_angle(float angle)
{
    const float pi = 3.14159265f;
    angle = std::fmod(angle, 2 * pi);
    // fmod keeps the sign and leaves less than one turn either way, so one correction is enough:
    // 3.5 becomes about -2.783.
    if (angle > pi) angle -= 2 * pi;
    if (angle < -pi) angle += 2 * pi;
    return angle;
}

// ---- distance_2d ----
float distance_2d(const Vector2<float>& a, const Vector2<float>& b)
{
    return std::sqrt(distance_squared_2d(a, b));
}

// ---- point_in_triangle_2d ----
bool point_in_triangle_2d(const Vector2<float>& a, const Vector2<float>& b,
                          const Vector2<float>& c, const Vector2<float>& p)
{
    float s1 = orient(b, c, p);
    float s2 = orient(a, b, p);
    float s3 = orient(c, a, p);
    // Inside, the three signs agree, all positive or all negative by the winding, so products with
    // s1 serve both windings.
    return s1 * s2 >= 0 && s1 * s3 >= 0;  // a product that is no number answers false
}

// ---- box_centre ----
Vector3<float>& box_centre(const Box3& box, Vector3<float>& centre)
{
    centre = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
              (box.min.z + box.max.z) * 0.5f};
    return centre;
}

// ---- segment_triangle_intersection ----
bool segment_triangle_intersection(const Vector3<float>& a, const Vector3<float>& b,
                                   const Vector3<float>& c, const Segment3& segment,
                                   Vector3<float>& crossing)
{
    Plane plane = plane_through_points(a, b, c);
    Vector3<float> n(plane.nx, plane.ny, plane.nz);
    Vector3<float> u = segment.end - segment.start;
    float k = n.dot(u);
    if (k > -epsilon && k < epsilon) return false;  // parallel, or a triangle without area
    // Solves n.(start + t u) + d = 0: for the plane z = 1 and a segment from z = 0 to z = 4, t is
    // 1 / 4.
    float t = (-plane.d - n.dot(segment.start)) / k;
    if (t < 0 || t > 1) return false;
    crossing = segment.start + u.scaled(t);

    // Drop the coordinate in which the normal is largest.
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // This keeps the projected triangle from collapsing to a line. It may reverse the winding,
    // which the plane test tolerates.
    auto project = [&](const Vector3<float>& v) {
        if (ax >= ay && ax >= az) return Vector2<float>(v.y, v.z);
        if (ay >= az) return Vector2<float>(v.x, v.z);
        return Vector2<float>(v.x, v.y);
    };
    return point_in_triangle_2d(project(a), project(b), project(c), project(crossing));
}

// ---- nearest_point_on_segment ----
Vector3<float> nearest_point_on_segment(const Vector3<float>& p, const Vector3<float>& a,
                                        const Vector3<float>& b)
{
    Vector3<float> along = b - a;
    float length_squared = along.length_squared();
    if (length_squared == 0) return a;
    float length = std::sqrt(length_squared);
    Vector3<float> w(along.x / length, along.y / length, along.z / length);
    float e = (p - a).dot(w);
    if (e <= 0) return a;
    if (length_squared <= e * e) return b;
    return a + w.scaled(e);
}

// ---- distance_squared_to_segment ----
float distance_squared_to_segment(const Vector3<float>& p, const Segment3& segment)
{
    Vector3<float> q = nearest_point_on_segment(p, segment.start, segment.end);
    float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

// ---- plane_through_points ----
Plane plane_through_points(const Vector3<float>& a, const Vector3<float>& b,
                           const Vector3<float>& c)
{
    Vector3<float> n = (b - a).cross(c - a);
    // The cross product shrinks with the area, so very small triangles count as flat too: legs of
    // 0.0003 at a right angle give 9e-8.
    if (std::fabs(n.x) <= epsilon && std::fabs(n.y) <= epsilon && std::fabs(n.z) <= epsilon)
        return {};
    float length = n.length();
    n = {n.x / length, n.y / length, n.z / length};
    return {n.x, n.y, n.z, -n.dot(a)};
}

}  // namespace orvel::math
