/*
 * Checks the projection, view and orientation matrices and the frustum corners derived from them.
 * Points are row vectors multiplied from the left, with the translation in row 3. Some tests
 * compare single matrix elements, while others send known points through a matrix and compare
 * where they land. The frustum tests place the eye at the origin looking along +z, so the expected
 * corners follow directly from the projection's arguments.
 */
#include "foundation/math/view.h"

#include <cmath>

#include <gtest/gtest.h>

namespace orvel::math {
namespace {

// Adds the translation row to what transform_normal gives. There is no division by w, so this
// suits view and orientation matrices but not a perspective projection.
Vector3<float> transform_point(const Vector3<float>& p, const Matrix4x4F& m) {
    return transform_normal(p, m) + Vector3<float>(m(3, 0), m(3, 1), m(3, 2));
}

void expect_near(const Vector3<float>& got, const Vector3<float>& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Projection, PerspectiveAndOrthographicElements) {
    Matrix4x4F m;
    perspective_matrix(m, 1, 101, 1.0f, 0.75f);
    float m00 = 1 / std::tan(0.5f);
    EXPECT_FLOAT_EQ(m(0, 0), m00);
    EXPECT_FLOAT_EQ(m(1, 1), m00 * 0.75f);
    // The depth scale is 101 / (101 - 1) = 1.01, and the offset is -1 times that. Distance 1 gives
    // depth 0; distance 101 gives (102.01 - 1.01) / 101 = 1.
    EXPECT_FLOAT_EQ(m(2, 2), 1.01f);
    EXPECT_EQ(m(2, 3), 1.0f);
    EXPECT_FLOAT_EQ(m(3, 2), -1.01f);
    EXPECT_EQ(m(3, 3), 0.0f);

    orthographic_matrix(m, 2, 12, 800, 600);
    EXPECT_FLOAT_EQ(m(0, 0), 2.0f / 800);
    EXPECT_FLOAT_EQ(m(1, 1), 2.0f / 600);
    // The scale is 1 / (12 - 2) = 0.1 and the offset -2 * 0.1, so distance 2 maps to 0 and 12 to
    // 1.
    EXPECT_FLOAT_EQ(m(2, 2), 0.1f);
    EXPECT_FLOAT_EQ(m(3, 2), -0.2f);
    EXPECT_EQ(m(3, 3), 1.0f);
    EXPECT_EQ(m(2, 3), 0.0f);
}

TEST(LookAt, Perpendicular) {
    // The result is (y, -x, 0) over its length: (4, -3, 0) / 5.
    expect_near(perpendicular({3, 4, 7}), {0.8f, -0.6f, 0});
    expect_near(perpendicular({0, 0, 2}), {0, 1, 0});  // (0, 0, 2) x (1, 0, 0), normalised
    expect_near(perpendicular({0, 0, 0}), {0, 0, 0});
}

TEST(LookAt, ViewMapsEyeToOriginAndDirectionToZ) {
    Vector3<float> eye(1, 5, -3), target(4, 5, 1), up(0, 1, 0);
    Matrix4x4F view = look_at_view_target(eye, target, up);
    expect_near(transform_point(eye, view), {0, 0, 0});
    expect_near(transform_point(target, view), {0, 0, 5});         // |target - eye| = 5
    expect_near(transform_point(eye + up, view), {0, 1, 0});
    EXPECT_EQ(view, look_at_view(eye, target - eye, up));

    // An up parallel to the direction is replaced instead of producing NaNs.
    Matrix4x4F down = look_at_view({0, 10, 0}, {0, -1, 0}, {0, 1, 0});
    for (float v : down.m) EXPECT_TRUE(std::isfinite(v));
    expect_near(transform_point({0, 0, 0}, down), {0, 0, 10});
}

TEST(LookAt, OrientationIsTheInverseOfTheView) {
    Vector3<float> pos(2, 1, 0), target(2, 1, 8), up(0, 1, 0);
    Matrix4x4F world = look_at_orientation(pos, target, up);
    expect_near(transform_point({0, 0, 1}, world), {2, 1, 1});
    Matrix4x4F product;
    // With row vectors the left matrix applies first: local to world, then back through the view,
    // which must give the identity.
    multiply_matrix4x4f(product, world, look_at_view_target(pos, target, up));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Matrix4x4F::identity().m[i], 1e-5f);
}

TEST(Frustum, CornersOfAnOrthographicBox) {
    Matrix4x4F view = look_at_view({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    Matrix4x4F proj;
    orthographic_matrix(proj, 1, 11, 4, 2);
    auto corners = frustum_corners(view, proj);
    // Width 4 and height 2 give x = ±2 and y = ±1. The corners checked at indices 0 and 3 lie on
    // the near plane, 5 and 6 on the far one.
    expect_near(corners[0], {2, -1, 1});
    expect_near(corners[3], {-2, 1, 1});
    expect_near(corners[5], {2, 1, 11});
    expect_near(corners[6], {-2, -1, 11});
}

TEST(Frustum, CornersOfAPerspectiveVolume) {
    Matrix4x4F view = look_at_view({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    Matrix4x4F proj;
    perspective_matrix(proj, 1, 10, 2 * std::atan(0.5f), 1.0f);  // half-height 0.5 at distance 1
    auto corners = frustum_corners(view, proj);
    expect_near(corners[1], {0.5f, 0.5f, 1});
    // The half-height grows with distance: 0.5 * 10 = 5. The larger values carry more rounding,
    // hence the wider tolerance.
    expect_near(corners[7], {-5, 5, 10}, 1e-3f);
}

}  // namespace
}  // namespace orvel::math
