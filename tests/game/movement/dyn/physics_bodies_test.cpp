// Physics world and bodies: sets, pairing, contacts and the collide-group matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "game/movement/dyn/contact.h"
#include "game/movement/dyn/subject.h"
#include "tests/game/movement/dyn/physics_fixtures.h"

namespace orvel::test {
namespace {

// A flat landscape of height 0 over (-10, -10) to (10, 10).
StaticObject* flat_ground(World& world, float elasticity)
{
    auto* land = new GeometryLandscape;
    land->resize(2, 2, 20, 20, 10, 10, {0, true});
    land->update_bounds();
    auto* ground = new StaticObject;
    ground->set_elasticity(elasticity);
    ground->set_geometry(land);
    ground->set_position({0, 0}, 0, 0, 0);
    world.add(*ground);
    return ground;
}

TEST(PhysicsBodies, FallingBodyLeavesTheGroundWithTheElasticityProduct)
{
    World world;
    flat_ground(world, 0.5f);
    auto* body = still_body(world, circle_shape(0.5f), {1, 1});
    body->set_elasticity(0.5f);
    body->on_ground = false;
    body->set_velocity_z(-1);
    world.step(0.01f);
    EXPECT_EQ(body->velocity_z(), 0.25f);
}

TEST(PhysicsBodies, BodyRestingOnAStaticWallIsPushedOffAtTheLeastSpeed)
{
    World world;
    StaticObject* wall = world.add_static_cylinder(0, 0, 1, 0, 2);
    wall->set_elasticity(0);
    auto* body = still_body(world, circle_shape(0.5f), {1.4f, 0});
    body->set_elasticity(0);
    world.step(0.01f);
    EXPECT_EQ(body->velocity_x(), 0.02f);
    EXPECT_EQ(body->velocity_y(), 0.0f);
    ASSERT_EQ(events_of<EventCollide>(world).size(), 1u);
    EXPECT_EQ(events_of<EventCollide>(world)[0]->body(0), wall);
}

// Exposes the wake of a contact and lets the test clear a body's woken flag.
struct WakingContact : Contact {
    void run(float) override {}
    void poke(DynamicObject& body) { wake_(body); }
};
struct ResettableBody : DynamicObject {
    void clear_woken() { woken_ = false; }
};

TEST(PhysicsBodies, ContactWokenNinetyNineTimesStopsWakingUntilTheNextStep)
{
    World world;
    StaticObject wall;
    auto* body = still_body<ResettableBody>(world, circle_shape(0.5f), {0, 0});
    world.step(0.01f);
    auto* contact = new WakingContact;
    wall.attach_bind(*contact);
    body->attach_bind(*contact);
    int wakes = 0;
    for (int i = 0; i < 150; ++i) {
        body->clear_woken();
        contact->poke(*body);
        wakes += body->woken();
    }
    EXPECT_EQ(wakes, 99);
    world.step(0.01f);
    body->clear_woken();
    contact->poke(*body);
    EXPECT_TRUE(body->woken());
}

// A contact that changes a body's velocity requeues itself alone: the body's other contacts,
// run once in this classification, are not run again when the body is classified again.
TEST(PhysicsBodies, ContactWakeRequeuesOnlyThatContact)
{
    World        world;
    StaticObject upper_right, left;
    upper_right.set_elasticity(0);
    left.set_elasticity(0);
    auto* body = still_body(world, nullptr, {0, 0});
    body->set_elasticity(0);
    world.step(0.01f);
    // The body leaves the upper right wall (normal speed 0.06) and runs into the left one, whose
    // push (to +0.02 along x) turns it towards the upper right wall.
    for (auto [wall, normal] : {std::pair{&upper_right, Vec2(-0.6f, -0.8f)}, std::pair{&left, Vec2(1, 0)}}) {
        auto* contact = new StaticHorzContact({0, 0}, normal);
        wall->attach_bind(*contact);
        body->attach_bind(*contact);
    }
    body->set_velocity_x(-0.1f);
    world.step(0.01f);
    EXPECT_NEAR(body->velocity_x(), 0.02f, 1e-6f);
    EXPECT_EQ(body->velocity_y(), 0.0f);
}

// An obstacle of a circle and a box leaf against a body of a tube: the walk fails at the box
// (a box has no contact test against a tube), but what it found in the circle before stands.
TEST(PhysicsBodies, FindingsBeforeAFailedPairStand)
{
    struct Case {
        const char* name;
        bool        circle_first, pushed;
    };
    for (Case c : {Case{"circle, then box", true, true}, Case{"box, then circle", false, false}}) {
        SCOPED_TRACE(c.name);
        World world;
        auto* outline = new GeometryCls2Layer;
        auto  add_box = [&] { outline->add_box(cls2::Box({0.6f, 1.1f}, {0.1f, 0.1f})); };
        if (!c.circle_first) add_box();
        outline->add_circle(cls2::Circle{0, 0, 0.5f});
        if (c.circle_first) add_box();
        outline->set_height(2);
        outline->update_bounds(false);
        auto* obstacle = new StaticObject;
        obstacle->set_geometry(outline);
        world.add(*obstacle);

        auto* bar = new GeometryCls2Layer;
        auto* top = bar->add_box(cls2::Box({0, 0}, {0, 0}));
        bar->add_tube(top, cls2::Tube::from_ends({0, -1}, {0, 1}, 0.2f));
        bar->update_bounds(false);
        auto* body = still_body(world, bar, {0.6f, 0});
        EXPECT_NO_THROW(world.step(0.01f));
        EXPECT_EQ(events_of<EventCollide>(world).size(), c.pushed ? 1u : 0u);
        EXPECT_EQ(body->velocity_x() > 0, c.pushed);
    }
}

TEST(PhysicsBodies, CollideGroups)
{
    World world;
    world.set_can_collide(3, 3, false);
    world.set_can_collide(3, 5, false);
    world.copy_collide_group(3, 7);
    EXPECT_FALSE(world.can_collide(7, 7));
    EXPECT_FALSE(world.can_collide(7, 5));
    EXPECT_FALSE(world.can_collide(5, 7));
    EXPECT_FALSE(world.can_collide(7, 3));
    EXPECT_FALSE(world.can_collide(3, 7));
    EXPECT_TRUE(world.can_collide(0, 7));
    world.copy_collide_group(0, 3);
    EXPECT_TRUE(world.can_collide(3, 3));
    world.set_can_collide_group(9, false);
    for (int i = 0; i < 32; ++i) EXPECT_FALSE(world.can_collide(i, 9)) << i;

    // Bodies of groups that the matrix does not pair are never paired.
    StaticObject* wall = world.add_static_cylinder(0, 0, 1, 0, 2);
    wall->set_collide_group(9);
    still_body(world, circle_shape(0.5f), {1.2f, 0});
    world.step(0.01f);
    EXPECT_EQ(world.pair_count(), 0);
    EXPECT_TRUE(world.events().empty());
}

TEST(PhysicsBodies, OverlapInPlanOnlyRunsTheObjectColliderAlone)
{
    World world;
    StaticObject* wall = world.add_static_cylinder(0, 0, 1, 0, 2);
    auto* above = still_body(world, circle_shape(0.5f), {0.5f, 0}, 2.5f);
    flat_ground(world, 0.5f);
    world.step(0.01f);
    EXPECT_EQ(world.pair_count(), 2);  // the wall and the ground, each in plan only
    EXPECT_TRUE(world.events().empty());
    EXPECT_EQ(above->ground_height, 0.0f);  // the static collider's pair raised it
    EXPECT_EQ(above->velocity_x(), 0.0f);
    (void)wall;
}

TEST(PhysicsBodies, BodiesMoveBetweenSets)
{
    World world;
    auto* still = still_body(world, circle_shape(0.5f), {0, 0});
    auto* wall = world.add_static_cylinder(5, 5, 1, 0, 2);
    EXPECT_EQ(world.bodies_in(World::set_moved).size(), 2u);
    world.step(0.01f);
    EXPECT_EQ(world.bodies_in(World::set_stepped), std::vector<Object*>{still});
    EXPECT_EQ(world.bodies_in(World::set_inactive), std::vector<Object*>{wall});
    EXPECT_TRUE(still->indexed());
    still->set_velocity_x(1);
    EXPECT_EQ(world.bodies_in(World::set_classify), std::vector<Object*>{still});
    still->mark_moved();
    EXPECT_FALSE(still->indexed());
    EXPECT_EQ(world.bodies_in(World::set_moved), std::vector<Object*>{still});
}

// Braking on the ground: the wanted speed sqrt(2 x dist x acceleration) along the way to the
// target, less the velocity, divided by dt gives the acceleration (no damping here).
TEST(PhysicsBodies, SubjectBodyBrakesTowardsItsTarget)
{
    struct Case {
        float dist, dt, velocity;
    };
    for (Case c : {Case{0.0003f, 0.016f, 0x1.8c97f0p-1f}, Case{0.00035f, 0.01f, 0x1.ac5eb6p-1f},
                   Case{0.0011f, 0.032f, 0x1.7bb59ap+0f}}) {
        SCOPED_TRACE(c.dist);
        Subject body;
        body.acceleration = 1000;
        body.set_target_point({c.dist, 0}, true);
        body.integrate_velocity(c.dt);
        EXPECT_EQ(body.velocity_x(), c.velocity);
        EXPECT_EQ(body.velocity_y(), 0.0f);
        EXPECT_FALSE(body.target_point_on());  // arrived: within 0.1
    }

    // Without a target point it brakes to a stop where it stands, the acceleration capped.
    Subject body;
    body.acceleration = 2;
    body.set_velocity_x(1);
    body.integrate_velocity(0.01f);
    EXPECT_FLOAT_EQ(body.velocity_x(), 0.98f);
    EXPECT_EQ(body.target_point(), Vec2(0, 0));
}

TEST(PhysicsBodies, SubjectBodyTurnsAndSnapsToItsHeading)
{
    Subject body;
    body.turn_acceleration = 20;
    body.set_target_heading(0.5f);
    body.integrate_velocity(0.01f);
    EXPECT_FLOAT_EQ(body.yaw_acceleration, 20);  // sqrt(2 x 0.5 x 20) / 0.01 capped
    EXPECT_FLOAT_EQ(body.yaw_velocity(), 0.2f);
    EXPECT_TRUE(body.target_heading_on());

    body.set_target_heading(0.05f);
    body.integrate_velocity(0.01f);
    EXPECT_EQ(body.heading(), 0.05f);
    EXPECT_EQ(body.yaw_velocity(), 0.0f);
    EXPECT_EQ(body.yaw_acceleration, 0.0f);
    EXPECT_FALSE(body.target_heading_on());
}

// One step of a dynamic body outside a world: displacement, the ground, delays and thresholds.
TEST(PhysicsBodies, DynamicBodyStep)
{
    struct Case {
        const char* name;
        bool        on_ground;
        float       ground, z, vz, threshold, delay;
        float       x_after, z_after, vz_after;
    };
    const float none = -std::numeric_limits<float>::infinity();
    for (Case c : {
             // With thresholds 0 every step applies its displacement (the vertical test is not strict).
             Case{"zero thresholds", true, none, 1, 0, 0, 0, 0.01f, 1, 0},
             // In the air, ending below the ground: halfway between the new height and the ground.
             Case{"below the ground", false, 0, 0.05f, -10, 0, 0, 0.01f, -0.025f, -10},
             // On the ground the body stands at the ground height and stops falling.
             Case{"on the ground", true, 2, 1, -3, 0, 0, 0.01f, 2, 0},
             // Small motions accumulate below the thresholds.
             Case{"below the thresholds", true, 3, 1, 0, 0.1f, 0, 0, 1, 0},
             // A displacement delay of at least half a step holds the body where it is.
             Case{"delayed", true, none, 1, 0, 0, 0.005f, 0, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        DynamicObject body;
        body.on_ground = c.on_ground;
        body.ground_height = c.ground;
        body.horizontal_threshold = body.vertical_threshold = c.threshold;
        body.displacement_delay = c.delay;
        body.set_position({0, 0}, c.z, 0, 0);
        body.set_velocity(1, 0, c.vz);
        body.step(0.01f);
        EXPECT_FLOAT_EQ(body.x(), c.x_after);
        EXPECT_FLOAT_EQ(body.z(), c.z_after);
        EXPECT_FLOAT_EQ(body.velocity_z(), c.vz_after);
        EXPECT_EQ(body.ground_height, c.x_after != 0 ? none : c.ground);  // reset once applied
    }
}

// Turning accumulates until a threshold is passed; move_to sets the velocity that covers the
// move in the given time and holds the displacement for that time.
TEST(PhysicsBodies, RotationThresholdsAndMoveTo)
{
    World world;
    auto* body = still_body(world, circle_shape(0.5f), {0, 0});
    body->yaw_threshold = 0.015f;
    world.step(0.01f);
    body->set_yaw_velocity(1);
    world.step(0.01f);
    EXPECT_EQ(body->heading(), 0.0f);  // 0.01 so far
    EXPECT_FALSE(body->moved());
    world.step(0.01f);
    EXPECT_FLOAT_EQ(body->heading(), 0.02f);
    EXPECT_TRUE(body->moved());

    world.step(0.01f);
    body->set_velocity(0, 0, 0);
    body->set_yaw_velocity(0);
    body->move_to(0.5f, {1, 2}, 3);
    EXPECT_EQ(body->position(), Vec2(1, 2));
    EXPECT_EQ(body->z(), 3.0f);
    EXPECT_FLOAT_EQ(body->velocity_x(), 2);
    EXPECT_FLOAT_EQ(body->velocity_y(), 4);
    EXPECT_FLOAT_EQ(body->velocity_z(), 6);
    EXPECT_EQ(body->displacement_delay, 0.5f);
    EXPECT_FALSE(body->on_ground);
    EXPECT_TRUE(body->moved());
}

// A body pressed between two walls is pushed back and forth by their contacts; the wakes that
// those contacts count bound the classification, so the step ends.
TEST(PhysicsBodies, BodyPressedBetweenTwoWallsEndsItsStep)
{
    World world;
    world.add_static_cylinder(-1, 0, 1, 0, 2)->set_elasticity(0);
    world.add_static_cylinder(1, 0, 1, 0, 2)->set_elasticity(0);
    auto* body = new ArrowObject;
    body->setup(1, 0.1f, 0.1f, 0);
    body->launch(20, 1.5707964f, 0);
    body->set_position({0, 0}, 1, 1.5707964f, 0);
    world.add(*body);
    for (int i = 0; i < 3; ++i) world.step(0.01f);
    EXPECT_TRUE(std::isfinite(body->velocity_x()));
}

// Two bodies on one point have no direction between them: the contact takes (1, 0) and
// nothing becomes a NaN; a body whose bounds are not finite is left out of the levels.
TEST(PhysicsBodies, DegenerateBodiesStayFinite)
{
    World world;
    auto* a = still_body(world, circle_shape(0.5f), {0, 0});
    auto* b = still_body(world, circle_shape(0.5f), {0, 0});
    auto* lost = still_body(world, circle_shape(0.5f), {std::numeric_limits<float>::quiet_NaN(), 0});
    for (int i = 0; i < 5; ++i) world.step(0.01f);
    for (auto* body : {a, b}) {
        EXPECT_TRUE(std::isfinite(body->x()) && std::isfinite(body->y()));
        EXPECT_TRUE(std::isfinite(body->velocity_x()) && std::isfinite(body->velocity_y()));
    }
    EXPECT_FALSE(lost->indexed());
}

// A world destroyed with bodies still in it destroys them (checked under ASan); a cleared
// world has let go of every body.
TEST(PhysicsBodies, ClearingAndDestroyingTheWorld)
{
    auto* linked = new World;
    linked->add_static_cylinder(0, 0, 1, 0, 1);
    still_body(*linked, circle_shape(0.5f), {0.5f, 0});
    linked->step(0.01f);
    delete linked;

    StaticObject kept;
    kept.set_geometry(circle_shape(1));
    auto* cleared = new World;
    cleared->add(kept);
    cleared->step(0.01f);
    cleared->clear();
    EXPECT_FALSE(kept.in_world());
    EXPECT_FALSE(kept.indexed());
    delete cleared;
}

}  // namespace
}  // namespace orvel::test
