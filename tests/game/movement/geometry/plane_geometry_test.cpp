#include "game/movement/geometry/plane_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace orvel::math {
namespace {

using V2 = Vector2<float>;

TEST(PlaneGeometry, PointInTriangle)
{
    const V2 a(0, 0), b(1, 0), c(0, 1);
    struct Case {
        V2   p;
        bool inside;
    } cases[] = {
        {{0.25f, 0.25f}, true},
        {{2, -1}, true},  // on the line through b and c: both products are 0
        {{1, 1}, false},
        {{0, 0}, true},      // a corner
        {{0.5f, 0}, true},   // a point of an edge
        {{-0.1f, 0.5f}, false},
        {{0.5f, -0.1f}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(point_in_triangle_2d(a, b, c, k.p), k.inside) << k.p.x << ", " << k.p.y;
        EXPECT_EQ(point_in_triangle_2d(a, c, b, k.p), k.inside) << "either winding";
    }
    EXPECT_FALSE(point_in_triangle_2d(a, b, c, {NAN, 0.5f}));
}

TEST(PlaneGeometry, Distance2d)
{
    EXPECT_EQ(distance_2d({3, 4}, {3, 4}), 0.0f);
    EXPECT_EQ(distance_2d({1, 1}, {4, 5}), 5.0f);
    EXPECT_EQ(distance_2d({4, 5}, {1, 1}), 5.0f);
}

TEST(PlaneGeometry, BoxCentreAndSegmentDistance)
{
    Vector3<float> centre;
    EXPECT_EQ(&box_centre({{1, 2, 3}, {3, 6, -3}}, centre), &centre);
    EXPECT_EQ(centre, Vector3<float>(2, 4, 0));
    box_centre({{5, 5, 5}, {5, 5, 5}}, centre);
    EXPECT_EQ(centre, Vector3<float>(5, 5, 5));

    Segment3 s{{0, 0, 0}, {4, 0, 0}};
    EXPECT_EQ(distance_squared_to_segment({2, 0, 0}, s), 0.0f);      // on it
    EXPECT_EQ(distance_squared_to_segment({-1, 2, 0}, s), 5.0f);     // behind a
    EXPECT_EQ(distance_squared_to_segment({6, 0, 1}, s), 5.0f);      // beyond b
    EXPECT_EQ(distance_squared_to_segment({1, 3, 4}, s), 25.0f);     // beside it
    // Equal ends: the common end is the nearest point.
    EXPECT_EQ(nearest_point_on_segment({1, 1, 1}, {2, 2, 2}, {2, 2, 2}), Vector3<float>(2, 2, 2));
    EXPECT_EQ(distance_squared_to_segment({0, 0, 0}, {{1, 2, 2}, {1, 2, 2}}), 9.0f);
}

TEST(PlaneGeometry, PlaneThroughPoints)
{
    Plane p = plane_through_points({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_EQ(p.nx, 0.0f);
    EXPECT_EQ(p.ny, 0.0f);
    EXPECT_EQ(p.nz, 1.0f);
    EXPECT_EQ(p.d, -2.0f);
    Plane none = plane_through_points({0, 0, 0}, {1, 1, 1}, {2, 2, 2});  // one line
    EXPECT_EQ(none.nx, 0.0f);
    EXPECT_EQ(none.ny, 0.0f);
    EXPECT_EQ(none.nz, 0.0f);
    EXPECT_EQ(none.d, 0.0f);
}

TEST(PlaneGeometry, SegmentTriangleIntersection)
{
    const Vector3<float> a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);  // in z = 0
    Vector3<float>       out(9, 9, 9);

    // Ends exactly on the plane inside the triangle: t = 1 hits.
    EXPECT_TRUE(segment_triangle_intersection(a, b, c, {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}}, out));
    EXPECT_EQ(out, Vector3<float>(0.5f, 0.5f, 0));

    // Crossing outside the triangle: false, but the crossing point is written.
    out = {9, 9, 9};
    EXPECT_FALSE(segment_triangle_intersection(a, b, c, {{3, 3, -1}, {3, 3, 1}}, out));
    EXPECT_EQ(out, Vector3<float>(3, 3, 0));

    // Not reaching the plane, lying in it, or a triangle without area: out untouched.
    out = {9, 9, 9};
    EXPECT_FALSE(segment_triangle_intersection(a, b, c, {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 1}}, out));
    EXPECT_FALSE(segment_triangle_intersection(a, b, c, {{0.1f, 0.1f, 0}, {1, 0.5f, 0}}, out));
    EXPECT_FALSE(segment_triangle_intersection(a, b, {4, 0, 0}, {{0, 0, -1}, {0, 0, 1}}, out));
    EXPECT_EQ(out, Vector3<float>(9, 9, 9));

    // Normal with |x| = |y| > |z|: tested in (y, z).
    const Vector3<float> p(0, 0, 0), q(1, -1, 0), r(0, 0, 1);  // normal along (-1, -1, 0) / sqrt 2
    EXPECT_TRUE(segment_triangle_intersection(p, q, r, {{-1, 0.5f, 0.25f}, {1, -0.5f, 0.25f}},
                                              out));
    EXPECT_FALSE(segment_triangle_intersection(p, q, r, {{-1, 0.5f, 2}, {1, -0.5f, 2}}, out));
}

}  // namespace
}  // namespace orvel::math
