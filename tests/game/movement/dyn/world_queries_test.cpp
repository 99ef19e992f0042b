// World collision queries against obstacles of the world.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "game/movement/dyn/queries.h"
#include "tests/game/movement/dyn/physics_fixtures.h"

namespace orvel::test {
namespace {

// Checks sphere and segment queries against static cylinders, then one level's rectangle query
// against a brute-force comparison. The world tests add their obstacles, step the world once and
// then query, with height as the second coordinate of a point and the asking group as the last
// argument. Touching counts as a hit in height but not between ground rectangles.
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
    // The 0.2 reaches 0.1 below the line: at height 0.1 it just meets the top at 0, at 0.11 it
    // stays 0.01 above.
    EXPECT_TRUE(check_segment(world, -3, 0.1f, 0, 3, 0.1f, 0, 0.2f, 1));
    EXPECT_FALSE(check_segment(world, -3, 0.11f, 0, 3, 0.11f, 0, 0.2f, 1));
    EXPECT_FALSE(check_segment(world, -3, -1, 2, 3, -1, 2, 0.2f, 1));  // beside it
}

TEST(WorldQueries, RectanglesThatOnlyTouchAreNotTested)
{
    World world;
    world.add_static_cylinder(0, 0, 1, 0, 2);
    world.step(0.01f);
    // The sphere's rectangle starts at 2 - 1 = 1, where the cylinder's ends; at 1.99 they overlap
    // by 0.01.
    EXPECT_FALSE(check_sphere(world, 2, 0, 0, 1, 1));
    EXPECT_TRUE(check_sphere(world, 1.99f, 0, 0, 1, 1));
}

TEST(WorldQueries, GroupsTheMatrixDoesNotPairNeverHit)
{
    World world;
    world.add_static_cylinder(0, 0, 1, 0, 2)->set_collide_group(6);
    world.step(0.01f);
    // Set after the step, so the queries must read the pairing as it stands when they run. Group 0
    // still pairs with 6.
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
    // At 80 across it exceeds the largest level size, 33; the other cylinder is only 0.6 across.
    world.add_static_cylinder(0, 0, 40, 0, 2);
    world.add_static_cylinder(100, 0, 0.3f, 0, 2);
    world.step(0.01f);
    EXPECT_TRUE(check_sphere(world, 30, 0, 0, 0.5f, 1));
    EXPECT_TRUE(check_sphere(world, 100.5f, 0, 0, 0.5f, 1));
    EXPECT_FALSE(check_sphere(world, 60, 0, 0, 0.5f, 1));
}

// A level's query against every entry compared one by one: the hits are exactly the entries
// overlapping the rectangle with positive area, in the order of (row, min x), with rows
// truncated toward zero on both sides of 0.
TEST(WorldQueries, LevelQueriesFindEveryOverlapInKeyOrder)
{
    std::mt19937 random(3);
    // Quarter steps from -span / 2 to span / 2 - 0.25, exact in float, so equal edges do occur.
    // The cast to int must precede the subtraction, or unsigned values would wrap below 0.
    auto         any = [&](int span) { return float(int(random() % (span * 4)) - span * 2) / 4; };
    for (float cell : {1.0f, 4.0f, 33.0f}) {
        for (int n = 0; n < 40; ++n) {
            Ranger            level(cell);
            std::vector<Rect> rects;
            for (uintptr_t k = 1; k <= 60; ++k) {
                float x = any(20), y = any(20);
                Rect  r{x, y, x + float(random() % 8) / 2, y + float(random() % 8) / 2};
                rects.push_back(r);
                // The pointers are only identities, never dereferenced here: rects[k] gets (k + 1)
                // * 8.
                level.enter(reinterpret_cast<Object*>(k * 8), r);
            }
            for (int q = 0; q < 50; ++q) {
                float                x = any(22), y = any(22);
                Rect                 r{x, y, x + float(random() % 10) / 2, y + float(random() % 10) / 2};
                std::set<uintptr_t>  expected;
                for (size_t k = 0; k < rects.size(); ++k) {
                    const Rect& e = rects[k];
                    // Strict comparisons leave out shared edges, yet an entry of zero width inside
                    // the query, 1 to 1 against 0 to 2, still counts.
                    if (e.max_x > r.min_x && e.min_x < r.max_x && e.max_y > r.min_y && e.min_y < r.max_y)
                        expected.insert((k + 1) * 8);
                }
                std::set<uintptr_t>            found;
                std::pair<int32_t, float>      last{INT32_MIN, -INFINITY};
                level.query(r, [&](const Ranger::Entry& e) {
                    // With cell 1, min y of -0.5 and 0.5 both give row 0, so those entries are
                    // ordered by min x alone.
                    std::pair<int32_t, float> key{int32_t(e.rect.min_y / cell), e.rect.min_x};
                    EXPECT_LE(last, key);
                    last = key;
                    found.insert(uintptr_t(e.body));
                    return false;
                });
                EXPECT_EQ(found, expected) << cell << " " << n << " " << q;
            }
        }
    }
}

}  // namespace
}  // namespace orvel::test
