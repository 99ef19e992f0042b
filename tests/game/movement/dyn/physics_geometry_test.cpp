// Physics geometries: the landscape's height field, the layered shape's bounds, the arrow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/game/movement/dyn/physics_fixtures.h"

namespace orvel::test {
namespace {

// Checks what the physics geometries report once posed: terrain heights, bounds and arrow ends,
// and in one test a terrain contact during a world step. The landscape tests size the grid, fill
// its vertices, update the bounds and set the pose before they query. Minus infinity is the
// expected answer where the terrain gives no height.
constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

// The landscape a way map builds of a 5 x 3 board, cell size 2, origin (10, 20), with the
// cell heights (0, 0) 1, (1, 1) 2 and (0, 1) 3 (cell units).
GeometryLandscape* board_landscape()
{
    auto* land = new GeometryLandscape;
    // The size counts quads, 4 x 2, hence 5 x 3 vertices below; the origin goes in negated, so
    // vertex (0, 0) lies at (10, 20).
    land->resize(4, 2, 8, 4, -10, -20, {0, false});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) land->vertex(i, j) = {0, true};
    land->vertex(0, 0).height = 1 * 2;
    land->vertex(1, 1).height = 2 * 2;
    land->vertex(0, 1).height = 3 * 2;
    land->update_bounds();
    land->set_pose({0, 0}, 0, 0, 0);
    return land;
}

TEST(PhysicsGeometry, LandscapeHeights)
{
    std::unique_ptr<GeometryLandscape> land(board_landscape());
    struct Case {
        float x, y, height;
    };
    // (11, 21) is halfway between the vertices of heights 2 and 4, hence 3. At x = 9.5, a quarter
    // cell outside, the first cell's triangle is extended: 2 + 0.5 * 4 + 0.25 * 2 = 4.5. A whole
    // cell outside, at x = 8, there is no height.
    for (Case c : {Case{11, 21, 3}, Case{9.5f, 21, 4.5f}, Case{8, 21, minus_infinity},
                   Case{10, 20, 2}, Case{18.5f, 21, minus_infinity}, Case{11, 24.5f, minus_infinity}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(land->height_at({c.x, c.y}), c.height);
    }
    Bounds b = land->bounds();
    EXPECT_EQ(b.min_x(), 10);
    EXPECT_EQ(b.max_y(), 24);
    EXPECT_EQ(b.min_z(), 0);
    EXPECT_EQ(b.max_z(), 6);
}

TEST(PhysicsGeometry, InvalidVertexGivesNoHeight)
{
    GeometryLandscape land;
    land.resize(2, 2, 2, 2, 0, 0, {0, true});
    land.vertex(1, 1).valid = false;
    land.update_bounds();
    land.set_pose({0, 0}, 0, 0, 0);
    EXPECT_EQ(land.height_at({0.5f, 0.5f}), minus_infinity);  // its diagonal vertex
    EXPECT_EQ(land.height_at({1.5f, 1.5f}), minus_infinity);
    // The invalid vertex is a corner of this quad too, but not of the triangle under the point.
    EXPECT_EQ(land.height_at({1.5f, 0.2f}), 0.0f);
}

// A shape standing exactly at the terrain height gets a vertical contact; one a hair above
// does not.
TEST(PhysicsGeometry, ShapeAtTheTerrainHeightGetsAVerticalContact)
{
    for (bool above : {false, true}) {
        SCOPED_TRACE(above);
        World world;
        auto* ground = new StaticObject;
        ground->set_geometry(board_landscape());
        world.add(*ground);
        float z = above ? std::nextafter(3.0f, 10.0f) : 3.0f;
        auto* body = still_body(world, circle_shape(0.2f), {11, 21}, z);
        body->on_ground = false;
        // The body starts downward, so an upward velocity after the step shows the contact.
        body->set_velocity_z(-1);
        world.step(0.001f);
        EXPECT_EQ(body->velocity_z() > 0, !above);
    }
}

TEST(PhysicsGeometry, LayeredShapeBoundsFollowThePose)
{
    std::unique_ptr<GeometryCls2Layer> shape(circle_shape(0.5f, 1.8f));
    shape->set_pose({3, 4}, 2, 1, 0);
    Bounds b = shape->bounds();
    EXPECT_EQ(b.min_x(), 2.5f);
    EXPECT_EQ(b.max_y(), 4.5f);
    EXPECT_EQ(b.min_z(), 2.0f);
    EXPECT_EQ(b.max_z(), 3.8f);
}

TEST(PhysicsGeometry, ArrowEndsFollowHeadingAndPitch)
{
    GeometryArrow arrow(2);
    arrow.set_pose({1, 1}, 5, 0, 3.1415927f / 2);
    // The pose places the arrow's middle: length 2 puts the ends 1 above and below z = 5.
    EXPECT_NEAR(arrow.tip().z, 6, 1e-6);
    EXPECT_NEAR(arrow.tail().z, 4, 1e-6);
    EXPECT_NEAR(arrow.tip().x, 1, 1e-6);
    Bounds b = arrow.bounds();
    EXPECT_NEAR(b.min_z(), 4, 1e-6);
    EXPECT_NEAR(b.max_z(), 6, 1e-6);
}

}  // namespace
}  // namespace orvel::test
