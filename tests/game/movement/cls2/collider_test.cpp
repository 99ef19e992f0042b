/*
 * Checks the collider's answers for pairs of primitives and for whole trees. Tables of shape pairs
 * ask whether two shapes intersect, where they touch, and whether the second lies inside the
 * first. The order of a pair is part of the question, as some pairs have a rule in one order and a
 * fixed answer or an exception in the other. The walks then apply the pair tests to collidables,
 * whose bounds must be up to date.
 */
#include "game/movement/cls2/collider.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvel::cls2 {
namespace {

using Node = Collidable::Node;

// Primitives without owner: their world shapes are their shapes.
template <class T>
SharedPtr<Primitive> make(const T& shape)
{
    return SharedPtr<Primitive>(new PrimitiveProxy<T>(shape, nullptr, nullptr));
}

// Given as centre and half extents, so it spans -1 to 1 both ways.
const Box  unit_box({0, 0}, {1, 1});
// The long side lies on x + y = 2, which puts (0.5, 0.5) inside and (1.5, 1.5) outside.
const Face triangle({0, 0}, {2, 0}, {0, 2});

TEST(Cls2Collider, IntersectingTable)
{
    // Rims differ by pair: a point on a circle's rim does not count, while two touching circles
    // do, as does a point on a box's edge. From the box corner (1, 1) to (2, 2) is about 1.414, so
    // a radius of 1.42 hits and 1.41 misses.
    DefaultCollider collider;
    // Segments and tubes are tested against each other by whether their axes cross: parallel ones
    // give false even where they overlap, and a radius of 5 does not help. A tube ends flat for a
    // point but round for a circle: a centre at 2.9 is 0.9 from the end at 2, within 0.5 + 0.5.
    struct Case {
        const char*          name;
        // The order counts. A point followed by a box is tested, but a box followed by a point
        // gives true even for (50, 50). A segment then a box, and a box then a face, also give
        // true, so a true there is no proof that the shapes meet.
        SharedPtr<Primitive> a, b;
        // Against a face only the centre of a circle matters: radius 9 about (3, 3) covers the
        // whole triangle and still gives false.
        bool                 expected;
    } cases[] = {
        {"point on a circle's rim", make(Point2(1, 0)), make(Circle(0, 0, 1)), false},
        {"point inside a circle", make(Point2(0.5f, 0)), make(Circle(0, 0, 1)), true},
        {"circle then point (reverse)", make(Circle(0, 0, 1)), make(Point2(0.5f, 0)), true},
        {"circles touching", make(Circle(0, 0, 1)), make(Circle(2, 0, 1)), true},
        {"circles a float apart", make(Circle(0, 0, 0.25f)), make(Circle(0.50000006f, 0, 0.25f)),
         false},
        {"parallel overlapping segments", make(Segment::from_ends({0, 0}, {2, 0})),
         make(Segment::from_ends({1, 0}, {3, 0})), false},
        {"segments meeting at an end", make(Segment::from_ends({0, 0}, {1, 1})),
         make(Segment::from_ends({1, 1}, {2, 0})), true},
        {"crossing segments", make(Segment::from_ends({0, 0}, {2, 2})),
         make(Segment::from_ends({0, 2}, {2, 0})), true},
        {"two vertical segments", make(Segment::from_ends({0, 0}, {0, 2})),
         make(Segment::from_ends({0, 3}, {0, 1})), false},
        {"wide tubes whose axes do not cross", make(Tube::from_ends({0, 0}, {2, 0}, 5)),
         make(Tube::from_ends({0, 1}, {2, 3}, 5)), false},
        {"tube and segment crossing", make(Tube::from_ends({0, -1}, {0, 1}, 0.1f)),
         make(Segment::from_ends({-1, 0}, {1, 0})), true},
        {"point in a box, on its edge", make(Point2(1, 1)), make(unit_box), true},
        {"point beside a box", make(Point2(1.01f, 0)), make(unit_box), false},
        {"box then point always", make(unit_box), make(Point2(50, 50)), true},
        {"segment then box always", make(Segment::from_ends({9, 9}, {10, 10})), make(unit_box),
         true},
        {"box and circle at a corner", make(unit_box), make(Circle(2, 2, 1.42f)), true},
        {"box and circle apart", make(unit_box), make(Circle(2, 2, 1.41f)), false},
        {"circle and box (reverse)", make(Circle(2, 0, 1)), make(unit_box), true},
        {"boxes within the tolerance", make(unit_box), make(Box({2.0000001f, 0}, {1, 1})), true},
        {"boxes apart", make(unit_box), make(Box({2.001f, 0}, {1, 1})), false},
        {"point in a tube", make(Point2(1, 0.4f)), make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)),
         true},
        {"point past a tube's flat end", make(Point2(2.1f, 0)),
         make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)), false},
        {"circle past a tube's end (round)", make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)),
         make(Circle(2.9f, 0, 0.5f)), true},
        {"segment touching a circle", make(Segment::from_ends({-1, 1}, {1, 1})),
         make(Circle(0, 0, 1)), true},
        {"point in a face", make(Point2(0.5f, 0.5f)), make(triangle), true},
        {"point outside a face", make(Point2(1.5f, 1.5f)), make(triangle), false},
        {"face then point (reverse)", make(triangle), make(Point2(0.5f, 0.5f)), true},
        {"circle centre in a face", make(Circle(0.5f, 0.5f, 9)), make(triangle), true},
        {"circle over a face, centre out", make(Circle(3, 3, 9)), make(triangle), false},
        {"points never", make(Point2(0, 0)), make(Point2(0, 0)), false},
        {"faces never", make(triangle), make(triangle), false},
        {"box then face always", make(unit_box), make(triangle), true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(collider.intersecting(*k.a, *k.b), k.expected) << k.name;
}

// The contacts a pair reports, as "a(x,y) b(x,y)" per record.
std::vector<std::string> contacts(Primitive& a, Primitive& b)
{
    // Overriding add_intersection shows each contact as it is reported; passing it on keeps the
    // base class's own handling.
    struct Recording : DefaultCollider {
        std::vector<std::string> seen;
        void add_intersection(const Contact& c) override
        {
            char text[160];
            // %g prints six significant digits, which hides float rounding: 0.50000006 - 0.25
            // appears as 0.25 in the table below.
            std::snprintf(text, sizeof text, "%s(%g,%g) %s(%g,%g)",
                          c.a->kind() == 0 ? "box" : std::to_string(c.a->kind()).c_str(),
                          c.point_a.x, c.point_a.y,
                          c.b->kind() == 0 ? "box" : std::to_string(c.b->kind()).c_str(),
                          c.point_b.x, c.point_b.y);
            seen.push_back(text);
            DefaultCollider::add_intersection(c);
        }
    } collider;
    collider.find_contacts(a, b);
    return collider.seen;
}

using Strings = std::vector<std::string>;

TEST(Cls2Collider, ContactsTable)
{
    // A record has its own order of kinds, whatever the order of the call: a point comes before a
    // circle or a tube, and a box before a circle.
    struct Case {
        const char*          name;
        // Where two centres coincide there is no direction between them and +x is taken: a point
        // at the centre (2, 2) of a circle of radius 1 gives (3, 2) on the rim.
        SharedPtr<Primitive> a, b;
        // Boxes touching along a side report both ends of the shared stretch: in the first such
        // pair the y ranges -1 to 1 and -0.5 to 1.5 share -0.5 to 1. Boxes meeting at a corner
        // report one point. A circle touches a segment or tube only where its centre projects onto
        // it, so a centre at 2.5 past an end at 2 gives nothing, although the radius of 1 reaches
        // back.
        Strings              expected;
    } cases[] = {
        {"point on a circle's rim", make(Point2(1, 0)), make(Circle(0, 0, 1)), {"3(1,0) 1(1,0)"}},
        {"circle then point: b first", make(Circle(0, 0, 1)), make(Point2(0, 0.5f)),
         {"3(0,0.5) 1(0,1)"}},
        {"point at a circle's centre", make(Point2(2, 2)), make(Circle(2, 2, 1)),
         {"3(2,2) 1(3,2)"}},
        {"circles within the tolerance", make(Circle(0, 0, 0.25f)),
         make(Circle(0.50000006f, 0, 0.25f)), {"1(0.25,0) 1(0.25,0)"}},
        {"circles apart", make(Circle(0, 0, 0.25f)), make(Circle(0.6f, 0, 0.25f)), {}},
        {"concentric circles", make(Circle(0, 0, 1)), make(Circle(0, 0, 2)), {"1(1,0) 1(2,0)"}},
        {"boxes side by side", make(Box({0, 0}, {1, 1})), make(Box({1.5f, 0.5f}, {0.5f, 1})),
         {"box(1,1) box(1,1)", "box(1,-0.5) box(1,-0.5)"}},
        {"boxes meeting at corners", make(Box({0, 0}, {1, 1})), make(Box({2, 2}, {1, 1})),
         {"box(1,1) box(1,1)"}},
        {"box above another", make(Box({0, 2}, {1, 1})), make(Box({0.5f, 0}, {1, 1})),
         {"box(-0.5,1) box(-0.5,1)", "box(1,1) box(1,1)"}},
        {"box right of another", make(Box({2, 0.5f}, {1, 1})), make(Box({0, 0}, {1, 1})),
         {"box(1,1) box(1,1)", "box(1,-0.5) box(1,-0.5)"}},
        {"box below another", make(Box({0, 0}, {1, 1})), make(Box({0.5f, 2}, {1, 1})),
         {"box(1,1) box(1,1)", "box(-0.5,1) box(-0.5,1)"}},
        {"corner: a left of b, above it", make(Box({0, 0}, {1, 1})), make(Box({2, -2}, {1, 1})),
         {"box(1,-1) box(1,-1)"}},
        {"corner: a right of b, above it", make(Box({2, 2}, {1, 1})), make(Box({0, 0}, {1, 1})),
         {"box(1,1) box(1,1)"}},
        {"corner: a right of b, below it", make(Box({2, -2}, {1, 1})), make(Box({0, 0}, {1, 1})),
         {"box(1,-1) box(1,-1)"}},
        {"corner beyond the tolerance", make(Box({0, 0}, {1, 1})), make(Box({2, 2.001f}, {1, 1})),
         {}},
        {"boxes side by side, apart", make(Box({0, 0}, {1, 1})), make(Box({2.001f, 0}, {1, 1})),
         {}},
        {"box and circle", make(Box({0, 0}, {1, 1})), make(Circle(3, 0, 2)), {"box(1,0) 1(1,0)"}},
        {"circle and box: box first", make(Circle(3, 0, 2)), make(Box({0, 0}, {1, 1})),
         {"box(1,0) 1(1,0)"}},
        {"circle centre inside a box", make(Box({0, 0}, {1, 1})), make(Circle(0, 0, 0.5f)),
         {"box(0,0) 1(0.5,0)"}},
        {"segment and circle", make(Segment::from_ends({-2, 0}, {2, 0})), make(Circle(1, 0.5f, 1)),
         {"4(1,0) 1(1,-0.5)"}},
        {"circle beyond a segment's end", make(Segment::from_ends({-2, 0}, {2, 0})),
         make(Circle(2.5f, 0, 1)), {}},
        {"tube and circle", make(Tube::from_ends({0, 0}, {4, 0}, 0.5f)), make(Circle(2, 1, 1)),
         {"5(2,0.5) 1(2,0)"}},
        {"circle on a tube's axis", make(Tube::from_ends({0, 0}, {4, 0}, 0.5f)),
         make(Circle(2, 0, 1)), {}},
        {"circle beside a tube's end", make(Tube::from_ends({0, 0}, {4, 0}, 0.5f)),
         make(Circle(4, 1, 1)), {"5(4,0.5) 1(4,0)"}},
        {"circle past a tube's end", make(Tube::from_ends({0, 0}, {4, 0}, 0.5f)),
         make(Circle(4.0001f, 1, 1)), {}},
        {"point in a tube", make(Point2(1, 0.25f)), make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)),
         {"3(1,0.25) 5(1,1)"}},
        {"point on a tube's axis", make(Point2(1, 0)), make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)),
         {"3(1,0) 5(2,0)"}},
        {"point at a tube's end", make(Point2(2, 0.25f)),
         make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)), {"3(2,0.25) 5(2,1)"}},
        {"point past a tube's flat end", make(Point2(2.01f, 0.25f)),
         make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)), {}},
        {"tube then point: point first", make(Tube::from_ends({0, 0}, {2, 0}, 0.5f)),
         make(Point2(1, -0.25f)), {"3(1,-0.25) 5(1,-1)"}},
        {"segments report nothing", make(Segment::from_ends({0, 0}, {2, 2})),
         make(Segment::from_ends({0, 2}, {2, 0})), {}},
        {"faces report nothing", make(triangle), make(Circle(0.5f, 0.5f, 1)), {}},
    };
    for (const Case& k : cases) EXPECT_EQ(contacts(*k.a, *k.b), k.expected) << k.name;
}

TEST(Cls2Collider, CheckInsideTable)
{
    DefaultCollider collider;
    // The answer places b relative to a. For a segment the two ends decide: both out is outside
    // even when it crosses the box, and one in is partly inside.
    struct Case {
        const char*          name;
        SharedPtr<Primitive> a, b;
        // Being inside is strict: a point on the edge is outside, and a box that touches an edge
        // from within is only partly inside. The circle at (1.5, 1.5) is outside; the corner (1,
        // 1) is 0.707 away and its radius is 0.6.
        int32_t              expected;
    } cases[] = {
        {"segment across a box, ends outside", make(unit_box),
         make(Segment::from_ends({-2, 0}, {2, 0})), b_outside_a},
        {"segment with one end inside", make(unit_box), make(Segment::from_ends({0, 0}, {2, 0})),
         b_partly_inside_a},
        {"tube inside, radius not used", make(unit_box),
         make(Tube::from_ends({-0.5f, 0}, {0.5f, 0}, 9)), b_inside_a},
        {"box inside a box", make(unit_box), make(Box({0, 0}, {0.5f, 0.5f})), b_inside_a},
        {"box touching an edge from inside", make(unit_box), make(Box({0.5f, 0}, {0.5f, 0.5f})),
         b_partly_inside_a},
        {"boxes touching outside", make(unit_box), make(Box({2, 0}, {1, 1})), b_partly_inside_a},
        {"boxes apart", make(unit_box), make(Box({2.5f, 0}, {1, 1})), b_outside_a},
        {"point strictly inside", make(unit_box), make(Point2(0.5f, 0.5f)), b_inside_a},
        {"point on the edge", make(unit_box), make(Point2(1, 0)), b_outside_a},
        {"circle inside", make(unit_box), make(Circle(0, 0, 0.5f)), b_inside_a},
        {"circle over an edge", make(unit_box), make(Circle(0.8f, 0, 0.5f)), b_partly_inside_a},
        {"circle beyond an edge", make(unit_box), make(Circle(2.6f, 0, 1.5f)), b_outside_a},
        {"circle round a corner, centre out", make(unit_box), make(Circle(1.5f, 1.5f, 0.6f)),
         b_outside_a},
        {"point in a face", make(triangle), make(Point2(0.5f, 0.5f)), b_inside_a},
        {"point outside a face", make(triangle), make(Point2(3, 3)), b_outside_a},
    };
    for (const Case& k : cases) EXPECT_EQ(collider.check_inside(*k.a, *k.b), k.expected) << k.name;
}

TEST(Cls2Collider, NotImplementedPairsAndOverlappingBoxesThrow)
{
    DefaultCollider collider;
    // Turns the way a call ends into text. Intersection is caught ahead of Exception, so
    // overlapping boxes can be told from a pair that is not implemented.
    auto            message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const Intersection& e) {
            return std::string("Intersection");
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("nothing");
    };
    SharedPtr<Primitive> circle = make(Circle(0, 0, 1)), box = make(unit_box);
    SharedPtr<Primitive> point = make(Point2(0, 0));
    SharedPtr<Primitive> segment = make(Segment::from_ends({0, 0}, {1, 0}));
    // Support depends on the question and on the order: check_inside takes a box and then a point,
    // but throws for the point first.
    EXPECT_EQ(message([&] { collider.check_inside(*circle, *circle); }), "NOT IMPLEMENTED");
    EXPECT_EQ(message([&] { collider.find_contacts(*box, *point); }), "NOT IMPLEMENTED");
    EXPECT_EQ(message([&] { collider.find_contacts(*segment, *box); }), "NOT IMPLEMENTED");
    EXPECT_EQ(message([&] { collider.check_inside(*point, *box); }), "NOT IMPLEMENTED");
    // The centres are 0.5 apart each way and the half extents are 1, so these boxes overlap in
    // area instead of touching; that is thrown, not reported as contacts.
    EXPECT_EQ(message([&] { collider.find_contacts(*box, *make(Box({0.5f, 0.5f}, {1, 1}))); }),
              "Intersection");
    EXPECT_STREQ(Intersection().what(), "orvel::cls2::Intersection");
}

// A collider that counts the intersection tests it makes.
struct Counting : DefaultCollider {
    int  tests = 0;
    // The walks call this virtual method for the pairs they test, so the count shows how far into
    // a tree they went.
    bool intersecting(Primitive& a, Primitive& b) override
    {
        ++tests;
        return DefaultCollider::intersecting(a, b);
    }
};

TEST(Cls2Collider, WalksSkipSubtreesTheirBoundsMiss)
{
    // Two groups of two circles each under bounding circles.
    Collidable c;
    // The groups start with placeholder shapes. update_bounds has to run after the last leaf is
    // added, or a walk would test the placeholders and could pass over the leaves.
    Node*      top = c.add_box({});
    Node*      left = c.add_circle(top, {0, 0, 0});
    c.add_circle(left, {-5, 0, 0.5f});
    c.add_circle(left, {-4, 0, 0.5f});
    Node* right = c.add_circle(top, {0, 0, 0});
    c.add_circle(right, {4, 0, 0.5f});
    c.add_circle(right, {5, 0, 0.5f});
    c.update_bounds(true);

    Counting        collider;
    // It lies 0.2 from the centre of the circle at x = 5, and the radii add up to 0.6.
    CirclePrimitive near_right({5.2f, 0, 0.1f}, nullptr, nullptr);
    EXPECT_TRUE(collider.intersecting_walk(near_right, c));
    CirclePrimitive far({0, 20, 1}, nullptr, nullptr);
    // Cleared because the walk before has already counted its tests.
    collider.tests = 0;
    EXPECT_FALSE(collider.intersecting_walk(far, c));
    EXPECT_EQ(collider.tests, 1);  // the root's bound misses: nothing else is tested

    // Walk 2 and 3 between two collidables; contacts reach add_intersection with the owners.
    Collidable other;
    // This is about 0.943 from both (4, 0) and (5, 0), and the radii add up to 1, so the right
    // group is met twice and the left not at all.
    other.set_position({4.5f, 0.8f});
    Node* o = other.add_box({});
    other.add_circle(o, {0, 0, 0.5f});
    other.update_bounds(false);
    EXPECT_TRUE(collider.intersecting_walk(c, other));
    EXPECT_TRUE(collider.intersecting_walk(other, c));
    collider.contacts_walk(c, other);
    EXPECT_EQ(collider.intersections().size(), 2u);  // both right circles touch it
    // The key holds the smaller address first, so a pair has one key whichever collidable was
    // passed first.
    Collider::Key key = &c < &other ? Collider::Key(&c, &other) : Collider::Key(&other, &c);
    EXPECT_EQ(collider.intersections().count(key), 2u);
    // The contacts also enter each collidable among the other's partners.
    EXPECT_EQ(c.partners().count(&other), 1u);
    EXPECT_EQ(other.partners().count(&c), 1u);

    // The bounds follow the pose, so the move needs no new update_bounds.
    other.set_position({0, 30});
    EXPECT_FALSE(collider.intersecting_walk(c, other));
    // A tree without a root meets nothing, on either side of the call.
    Collidable empty;
    EXPECT_FALSE(collider.intersecting_walk(c, empty));
    EXPECT_FALSE(collider.intersecting_walk(empty, c));
}

}  // namespace
}  // namespace orvel::cls2
