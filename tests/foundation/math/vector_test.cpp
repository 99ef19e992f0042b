/*
 * Checks vector arithmetic, scaling, rotation and the sizes of the shared math types against
 * results worked out by hand. Small whole numbers are exact in float, so those results are
 * compared with ==. Where a division, root or sine rounds, the checks allow a tolerance. Each test
 * builds its own values, so the order of the tests does not matter.
 */
#include "foundation/math/vector.h"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/math/box2.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/rgba.h"

namespace orvel::math {
namespace {

TEST(Vector3, Arithmetic) {
    Vector3<float> a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vector3<float>(5, -3, 9));
    EXPECT_EQ(a.add(b), a + b);
    EXPECT_EQ(a - b, Vector3<float>(-3, 7, -3));
    // By components: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13.
    EXPECT_EQ(a.cross(b), Vector3<float>(27, 6, -13));
    EXPECT_EQ(Vector3<float>(1, 0, 0).cross(Vector3<float>(0, 1, 0)), Vector3<float>(0, 0, 1));
    EXPECT_FLOAT_EQ(a.length_squared(), 14.0f);
    EXPECT_EQ(scale_vector3(2, a), Vector3<float>(2, 4, 6));
    EXPECT_EQ(a.scaled(-1), Vector3<float>(-1, -2, -3));
    Vector3<float> c;
    c.assign(b);
    EXPECT_EQ(c, b);
    EXPECT_EQ(Vector2<float>(1, 2) + Vector2<float>(3, 4), Vector2<float>(4, 6));
}

TEST(Vector3, NormalizeInPlace) {
    Vector3<float> v(3, 0, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_FLOAT_EQ(Vector3<float>(0, -2, 0).normalized().y, -1.0f);

    Vector3<float> zero;
    zero.normalize();  // no test for the zero vector
    EXPECT_FALSE(std::isfinite(zero.x));
}

TEST(Vector2, DistanceSquared2d) {
    // The differences are 3 and 4, so the result is 9 + 16 = 25, with no root taken.
    EXPECT_FLOAT_EQ(distance_squared_2d({1, 1}, {4, 5}), 25.0f);
    EXPECT_FLOAT_EQ(distance_squared_2d({-2, 0}, {-2, 0}), 0.0f);
}

TEST(Vector2, SetLength) {
    // Already of the length: unchanged bit for bit (also for the negative length of that size).
    Vector2<float> v(3, 4);
    EXPECT_EQ(v.set_length(5), Vector2<float>(3, 4));
    EXPECT_EQ(v.set_length(-5), Vector2<float>(3, 4));
    // A negative length reverses.
    Vector2<float> w(3, 4);
    // The present length is 5, so the factor is -10 / 5 = -2 and (3, 4) becomes (-6, -8).
    w.set_length(-10);
    EXPECT_FLOAT_EQ(w.x, -6.0f);
    EXPECT_FLOAT_EQ(w.y, -8.0f);
    // The zero vector stays zero (no direction to scale).
    Vector2<float> zero;
    EXPECT_EQ(zero.set_length(2), Vector2<float>(0, 0));
}

TEST(Vector2, RotateLengthDifference) {
    Vector2<float> v(1, 0);
    v.rotate(1.5707964f);
    // The angle is a rounded quarter turn, so x ends close to 0 rather than on it. EXPECT_FLOAT_EQ
    // scales its tolerance with the values and would be too strict beside 0, hence the absolute
    // bound.
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    Vector2<float> u(2, 1);
    u.rotate(-3.1415927f);
    EXPECT_NEAR(u.x, -2.0f, 1e-6f);
    EXPECT_NEAR(u.y, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Vector2<float>(-3, 4).length(), 5.0f);
    EXPECT_EQ(Vector2<float>::difference({5, 1}, {2, 3}), Vector2<float>(3, -2));
    EXPECT_FLOAT_EQ(Vector2<float>(2, 3).dot({4, -1}), 5.0f);
}

TEST(SharedMathTypes, PackedLayouts) {
    // These sizes are checked when the file is compiled: any padding or added member stops the
    // build.
    static_assert(sizeof(Vector3<float>) == 12);
    static_assert(sizeof(Circle<float>) == 12);
    static_assert(sizeof(Quaternion<float>) == 16);
    static_assert(sizeof(g::RgbaF) == 16);
    EXPECT_EQ(Quaternion<float>(), Quaternion<float>(0, 0, 0, 1));
    EXPECT_EQ(g::RgbaF(0.5f, 0.25f, 1.0f), g::RgbaF(0.5f, 0.25f, 1.0f, 1.0f));
}

}  // namespace
}  // namespace orvel::math
