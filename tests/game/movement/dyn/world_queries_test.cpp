// World collision queries against obstacles of the world.
#include <gtest/gtest.h>

#include "game/movement/dyn/queries.h"
#include "tests/game/movement/dyn/physics_fixtures.h"

namespace orvel::test {
namespace {

TEST(WorldQueries, SphereHeightRangeTouchingCounts)
{
    struct Case {
        float bottom, top;
        bool  hit;
    };
    // check_sphere 0.5 on the ground covers the heights 0 to 1, ends included.
    for (Case c : {Case{1, 3, true}, Case{1.001f, 3, false}, Case{-2, 0, true}, Case{-2, -0.001f, false},
                   Case{0.25f, 0.5f, true}}) {
        SCOPED_TRACE(testing::Message() << c.bottom << " to " << c.top);
        World world;
        world.add_static_cylinder(0, 0, 1, c.bottom, c.top);
        world.step(0.01f);
        EXPECT_EQ(check_sphere(world, 0.5f, 0, 0, 0.5f, 1), c.hit);
    }
}

TEST(WorldQueries, SegmentQueryTestsAnObstacleWhoseTopIsItsBottom)
{
    World world;
    world.add_static_cylinder(0, 0, 1, -2, 0);
    world.step(0.01f);
    EXPECT_TRUE(check_segment(world, -3, 0, 0, 3, 0, 0, 0.2f, 1));  // bottom 0 - 0.1
    EXPECT_TRUE(check_segment(world, -3, 0.1f, 0, 3, 0.1f, 0, 0.2f, 1));
    EXPECT_FALSE(check_segment(world, -3, 0.11f, 0, 3, 0.11f, 0, 0.2f, 1));
    EXPECT_FALSE(check_segment(world, -3, -1, 2, 3, -1, 2, 0.2f, 1));  // beside it
}

TEST(WorldQueries, RectanglesThatOnlyTouchAreNotTested)
{
    World world;
    world.add_static_cylinder(0, 0, 1, 0, 2);
    world.step(0.01f);
    EXPECT_FALSE(check_sphere(world, 2, 0, 0, 1, 1));
    EXPECT_TRUE(check_sphere(world, 1.99f, 0, 0, 1, 1));
}

TEST(WorldQueries, GroupsTheMatrixDoesNotPairNeverHit)
{
    World world;
    world.add_static_cylinder(0, 0, 1, 0, 2)->set_collide_group(6);
    world.step(0.01f);
    world.set_can_collide(6, 1, false);
    EXPECT_FALSE(check_sphere(world, 0, 0, 0, 2, 1));
    EXPECT_FALSE(check_segment(world, -3, 1, 0, 3, 1, 0, 0.5f, 1));
    EXPECT_TRUE(check_sphere(world, 0, 0, 0, 2, 0));
    EXPECT_TRUE(check_segment(world, -3, 1, 0, 3, 1, 0, 0.5f, 0));
}

TEST(WorldQueries, LargeObstaclesInTheUnboundedLevelAreFound)
{
    World world;
    for (float size : {1.0f, 2.0f, 4.0f, 9.0f, 33.0f}) world.add_level(size);
    world.add_static_cylinder(0, 0, 40, 0, 2);
    world.add_static_cylinder(100, 0, 0.3f, 0, 2);
    world.step(0.01f);
    EXPECT_TRUE(check_sphere(world, 30, 0, 0, 0.5f, 1));
    EXPECT_TRUE(check_sphere(world, 100.5f, 0, 0, 0.5f, 1));
    EXPECT_FALSE(check_sphere(world, 60, 0, 0, 0.5f, 1));
}

}  // namespace
}  // namespace orvel::test
