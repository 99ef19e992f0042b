// Launch velocities and flight times.
#include <gtest/gtest.h>

#include <cmath>

#include "game/movement/dyn/ballistics.h"

namespace orvel::test {
namespace {

using ek::dyn::Vec3;

constexpr float g = 9.8f;

float speed(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Both arcs reach the target: flying for the time x/vx, each passes (dx, dy, dz) under gravity.
TEST(Ballistics, ArcsAtAGivenSpeedReachTheTarget)
{
    struct Case {
        Vec3  d;
        float s;
    };
    for (Case c : {Case{{3, 4, 0}, 10}, Case{{-6, 2, 3}, 12}, Case{{0.5f, -8, -4}, 9}}) {
        SCOPED_TRACE(c.d.x);
        Vec3 low{-1, -1, -1}, high{-1, -1, -1};
        ASSERT_TRUE(ek::dyn::launch_velocities(c.d, c.s, g, low, high));
        float horizontal = std::hypot(c.d.x, c.d.y);
        for (const Vec3& v : {low, high}) {
            EXPECT_NEAR(speed(v), c.s, 1e-3f);
            float t = horizontal / std::hypot(v.x, v.y);
            EXPECT_NEAR(v.x * t, c.d.x, 1e-3f);
            EXPECT_NEAR(v.y * t, c.d.y, 1e-3f);
            EXPECT_NEAR(v.z * t - g * t * t / 2, c.d.z, 1e-3f);
        }
        EXPECT_LT(low.z, high.z);

        // The quicker arc is the low one; flight_times gives the two times of the same arcs.
        Vec3 quick = ek::dyn::launch_velocity_for_speed(c.d, c.s, g);
        EXPECT_NEAR(quick.x, low.x, 1e-3f);
        EXPECT_NEAR(quick.y, low.y, 1e-3f);
        EXPECT_NEAR(quick.z, low.z, 1e-3f);
        float t1 = 0, t2 = 0;
        float straight = std::sqrt(horizontal * horizontal + c.d.z * c.d.z);
        EXPECT_EQ(ek::dyn::flight_times(straight, c.d.z, c.s, g, t1, t2), 2);
        EXPECT_NEAR(t1, horizontal / std::hypot(low.x, low.y), 1e-4f);
        EXPECT_NEAR(t2, horizontal / std::hypot(high.x, high.y), 1e-4f);
    }
}

TEST(Ballistics, OutOfReachAndWithoutGravity)
{
    // Out of reach: no arc, the outputs stay; no flight time; the slope of 45 degrees.
    Vec3 low{1, 2, 3}, high{4, 5, 6};
    EXPECT_FALSE(ek::dyn::launch_velocities({30, 40, 0}, 10, g, low, high));
    EXPECT_EQ(low, Vec3(1, 2, 3));
    EXPECT_EQ(high, Vec3(4, 5, 6));
    float t1 = 7, t2 = 8;
    EXPECT_EQ(ek::dyn::flight_times(50, 0, 10, g, t1, t2), 0);
    EXPECT_EQ(t1, 7.0f);
    EXPECT_EQ(t2, 8.0f);
    Vec3 v = ek::dyn::launch_velocity_for_speed({30, 40, 0}, 10, g);
    EXPECT_NEAR(v.x, 0.6f * 10 / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(v.y, 0.8f * 10 / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(v.z, 10 / std::sqrt(2.0f), 1e-5f);

    // Without gravity both arcs are s x d / |d|, the product taken before the division.
    struct Case {
        Vec3  d;
        float s;
        Vec3  expected;
    };
    for (Case c : {Case{{3, 4, 0}, 13, {7.8f, 10.4f, 0}}, Case{{0.3f, 0.4f, 1.2f}, 13, {3, 4, 12}}}) {
        SCOPED_TRACE(c.d.x);
        ASSERT_TRUE(ek::dyn::launch_velocities(c.d, c.s, 0, low, high));
        EXPECT_EQ(low, c.expected);
        EXPECT_EQ(high, c.expected);
    }
    EXPECT_EQ(ek::dyn::flight_times(10, 3, 4, 0, t1, t2), 1);
    EXPECT_EQ(t1, 2.5f);
    EXPECT_EQ(t2, 2.5f);
}

TEST(Ballistics, FallingTimeVelocityAndDegenerateDisplacements)
{
    float time = -1;
    Vec3  v = ek::dyn::launch_velocity({3, 4, 0}, time, g);
    EXPECT_FLOAT_EQ(time, std::sqrt(10 / g));
    EXPECT_FLOAT_EQ(v.x, 3 / time);
    EXPECT_FLOAT_EQ(v.y, 4 / time);
    EXPECT_FLOAT_EQ(v.z, g * time / 2);

    // A zero displacement (t = 0) and no gravity give the zero vector.
    EXPECT_EQ(ek::dyn::launch_velocity({0, 0, 0}, time, g), Vec3(0, 0, 0));
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(ek::dyn::launch_velocity({3, 4, 0}, time, 0), Vec3(0, 0, 0));

    // Straight up there is no horizontal distance to divide by.
    EXPECT_EQ(ek::dyn::launch_velocity_for_speed({0, 0, 2}, 10, g), Vec3(0, 0, 10));

    EXPECT_FLOAT_EQ(ek::dyn::heading_of({-1, 1, 5}), 3 * 3.1415927f / 4);
    EXPECT_FLOAT_EQ(ek::dyn::elevation_of({3, 4, 5}), 3.1415927f / 4);
}

}  // namespace
}  // namespace orvel::test
