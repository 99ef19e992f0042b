// Arrows: sticking head-on, glancing off, passing through and box outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "tests/game/movement/dyn/physics_fixtures.h"

namespace orvel::test {
namespace {

constexpr float degree = 3.1415927f / 180;

// An arrow of length 1 whose tip lies at `tip`, flying at 10 along its heading.
ArrowObject* flying_arrow(World& world, Vec2 tip, float heading)
{
    auto* arrow = new ArrowObject;
    arrow->setup(1, 0.1f, 0.1f, 0);
    arrow->launch(10, heading, 0);
    // Positions are those of the centre, so it is set back from the tip by half the length given
    // to setup; the 0.5 has to change along with that length.
    Vec2 centre = tip - Vec2(std::cos(heading), std::sin(heading)).scaled(0.5f);
    arrow->set_position(centre, 0, heading, 0);
    world.add(*arrow);
    return arrow;
}

// The wall runs along y and the headings are measured from x, so each angle is also the one
// between the arrow and the wall's normal: 0 and 30 degrees stick, 40 glances off.
TEST(PhysicsArrows, ArrowSticksHeadOnAndGlancesOffOtherwise)
{
    struct Case {
        float degrees;
        bool  sticks;
    };
    for (Case c : {Case{30, true}, Case{40, false}, Case{0, true}}) {
        SCOPED_TRACE(c.degrees);
        World         world;
        StaticObject* wall = tube_wall(world, {0, -5}, {0, 5}, 0.1f);
        ArrowObject*  arrow = flying_arrow(world, {-0.05f, 0}, c.degrees * degree);
        // Read before the step, since a glancing hit is recognised by the loss of speed towards
        // the wall.
        float         vx = arrow->velocity_x();
        world.step(0.01f);
        auto stuck = events_of<EventStickIn>(world);
        if (c.sticks) {
            ASSERT_EQ(stuck.size(), 1u);
            EXPECT_EQ(stuck[0]->body(0), wall);
            EXPECT_EQ(stuck[0]->body(1), arrow);
            EXPECT_EQ(stuck[0]->heading, c.degrees * degree);
            EXPECT_EQ(stuck[0]->pitch, 0.0f);
            EXPECT_EQ(stuck[0]->z, 0.0f);
            EXPECT_TRUE(arrow->inactive());
            world.step(0.01f);
            EXPECT_TRUE(events_of<EventStickIn>(world).empty());  // never stuck twice
        } else {
            EXPECT_TRUE(stuck.empty());
            EXPECT_FALSE(arrow->inactive());
            EXPECT_LT(arrow->velocity_x(), vx);
        }
    }
}

// Answering 1 adds the body to the arrow's pass-through set, so the callback is not asked again
// and neither body's velocity changes. The target spans x from -0.1 to 0.9 and the arrow advances
// about 0.1 a step, so they still overlap after five steps; the single call is not due to the
// arrow having left.
TEST(PhysicsArrows, HitCallbackAnsweringOnePassesTheBody)
{
    World world;
    auto* target = still_body(world, circle_shape(0.5f), {0.4f, 0});
    ArrowObject* arrow = flying_arrow(world, {0, 0}, 0);
    int   calls = 0;
    arrow->set_hit_callback([&](Object& hit, ArrowObject&) {
        EXPECT_EQ(&hit, target);
        ++calls;
        return 1;
    });
    for (int i = 0; i < 5; ++i) world.step(0.01f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(arrow->passes_through(*target));
    EXPECT_FALSE(arrow->inactive());
    EXPECT_EQ(target->velocity_x(), 0.0f);
    EXPECT_EQ(arrow->velocity_x(), 10.0f);
}

// The pass-through set holds the bodies passed, not their addresses: a body made where a passed
// one was destroyed is hit as any other.
TEST(PhysicsArrows, BodyMadeWhereAPassedOneWasIsHit)
{
    World world;
    // Fixed storage guarantees that the second body gets the address of the first. It did not come
    // from new, so each body here must be destroyed by hand before the world would delete it.
    alignas(DynamicObject) unsigned char storage[sizeof(DynamicObject)];
    auto place = [&](Vec2 at) {
        auto* body = new (storage) DynamicObject;
        body->set_geometry(circle_shape(0.5f));
        // Motions below a threshold are only accumulated, so a threshold of 1 keeps the body in
        // place during these short steps.
        body->horizontal_threshold = body->vertical_threshold = 1;
        body->set_position(at, 0, 0, 0);
        world.add(*body);
        return body;
    };
    DynamicObject* passed = place({0.4f, 0});
    ArrowObject*   arrow = flying_arrow(world, {0, 0}, 0);
    int            calls = 0;
    // The first body asked about is passed, any later one is hit, so a second call proves that the
    // new body was not skipped.
    arrow->set_hit_callback([&](Object&, ArrowObject&) { return ++calls == 1 ? 1 : 0; });
    world.step(0.01f);
    EXPECT_EQ(calls, 1);
    passed->~DynamicObject();

    // May only be placed after the destructor above has run, as both bodies occupy the same bytes.
    DynamicObject* next = place({0.5f, 0});
    EXPECT_FALSE(arrow->passes_through(*next));
    world.step(0.01f);
    EXPECT_EQ(calls, 2);
    auto stuck = events_of<EventStickIn>(world);
    EXPECT_EQ(stuck.size(), 1u);
    EXPECT_TRUE(!stuck.empty() && stuck[0]->body(0) == next);
    EXPECT_TRUE(arrow->inactive());
    next->~DynamicObject();  // the world deletes only the bodies it still holds
}

// The landscape is flat at height 0 and the arrow's centre lies on it. Pitched down 45 degrees,
// the tip is about 0.35 below the ground, so the first step already finds the hit and reports the
// ground as body 0, as with a wall.
TEST(PhysicsArrows, ArrowStuckInTheGroundThroughTheLandscape)
{
    World world;
    auto* land = new GeometryLandscape;
    land->resize(2, 2, 20, 20, 10, 10, {0, true});
    land->update_bounds();
    auto* ground = new StaticObject;
    ground->set_geometry(land);
    ground->set_position({0, 0}, 0, 0, 0);
    world.add(*ground);
    auto* arrow = new ArrowObject;
    arrow->setup(1, 0.1f, 0.1f, 9.8f);
    arrow->launch(10, 0, -45 * degree);
    arrow->set_position({0, 0}, 0, 0, -45 * degree);  // the tip below, the tail above
    world.add(*arrow);
    world.step(0.01f);
    auto stuck = events_of<EventStickIn>(world);
    ASSERT_EQ(stuck.size(), 1u);
    EXPECT_EQ(stuck[0]->body(0), ground);
}

// Box outlines: an arrow's points against a box leaf and overlapping boxes have no contact
// test; the step passes the pair over.
TEST(PhysicsArrows, BoxOutlinesNeverThrow)
{
    World world;
    // Returns a new shape on each call, so the obstacle and the body do not share one.
    auto box_shape = [] {
        auto* shape = new GeometryCls2Layer;
        shape->add_box(cls2::Box({0, 0}, {1, 1}));
        shape->set_height(2);
        shape->update_bounds(false);
        return shape;
    };
    auto* obstacle = new StaticObject;
    obstacle->set_geometry(box_shape());
    // With height 2 and z at -1 the obstacle reaches from -1 to 1 around the arrow's height of 0,
    // so the pairs overlap in height as well as in plan and do get as far as the contact test.
    obstacle->set_position({0, 0}, -1, 0, 0);
    world.add(*obstacle);
    flying_arrow(world, {-0.5f, 0.2f}, 0);
    still_body(world, box_shape(), {0.5f, 0.5f}, -1);
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(world.step(0.01f));
    EXPECT_TRUE(events_of<EventStickIn>(world).empty());
}

}  // namespace
}  // namespace orvel::test
