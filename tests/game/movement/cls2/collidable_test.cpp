/*
 * Checks collidables, which are trees of primitives with a pose, from loading to bounds and
 * regions. Outline files are written in memory, loaded and compared as a short text of the tree.
 * Other cases build trees by hand and let update_bounds replace the shapes of inner nodes with
 * circles or boxes around the leaves. The order matters there: leaves first, then update_bounds,
 * then questions about bounds or regions.
 */
#include "game/movement/cls2/collidable.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/movement/cls2/region.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::cls2 {
namespace {

using Node = Collidable::Node;
using test::MemoryInput;
using test::OutlineWriter;

// The tree as text: kind numbers, children in braces, e.g. "0{1,1{3},4}".
std::string shape_of(const Collidable& c)
{
    // next visits parents before children. An inner node opens a brace, and a leaf closes one for
    // each level it is the last of. In the example the 3 closes only its parent's brace, as that
    // parent has a sibling, and the 4 closes the root's.
    std::string text;
    for (Node* node = c.root(); node; node = Collidable::next(node)) {
        text += std::to_string(node->primitive->kind());
        if (!node->is_leaf()) {
            text += '{';
            continue;
        }
        for (const Node* up = node; up && !up->next_sibling && up->parent; up = up->parent)
            text += '}';
        if (Collidable::next(node)) text += ',';
    }
    return text;
}

// The outline of the tests: T (box) with children A (circle), B (circle) holding C (point),
// and D (segment).
std::string sample_outline(float x, float y, float angle, int32_t layer)
{
    // The number before a primitive steers a cursor: 1 adds under it, 3 first moves it down to the
    // node added last, 5 first moves it up. So 3 puts A under T, 1 puts B beside A, 3 puts C under
    // B, and 5 climbs back to put D under T. 128 ends the tree.
    OutlineWriter w;
    w.node(1, Box({0, 0}, {5, 5}));
    w.node(3, Circle(1, 0, 0.5f));
    w.node(1, Circle(-1, 0, 0.5f));
    w.node(3, Point2(-1, 0.25f));
    w.node(5, Segment::from_ends({0, -2}, {0, 2}));
    w.flags(128);
    return w.finish(x, y, angle, layer);
}

TEST(Cls2Collidable, LoadsAnOutlineFile)
{
    MemoryInput m(sample_outline(2, 3, 0.5f, 7), io::state_bad | io::state_fail);
    Collidable  c;
    c.load(m.in);
    EXPECT_TRUE(m.in.good());
    EXPECT_EQ(shape_of(c), "0{1,1{3},4}");
    EXPECT_EQ(c.node_count(), 5u);
    // Loading counts from 0 and adds one for a changed position and one for a changed angle: 2
    // here, 0 for the zero pose below, and 1 in the empty-tree case, which moves without turning.
    EXPECT_EQ(c.counter(), 2);
    EXPECT_EQ(c.position(), Vec2(2, 3));
    EXPECT_EQ(c.angle(), 0.5f);
    EXPECT_EQ(c.cos_angle(), std::cos(0.5f));
    EXPECT_EQ(c.layer(), 7);
    for (Node* node = c.root(); node; node = Collidable::next(node))
        EXPECT_EQ(node->primitive->owner(), &c);
    // Parent and sibling links.
    Node* t = c.root();
    Node* b = t->first_child->next_sibling;
    EXPECT_EQ(b->first_child->parent, b);
    EXPECT_EQ(b->next_sibling, t->last_child);
    EXPECT_EQ(t->parent, nullptr);

    MemoryInput defaults(sample_outline(0, 0, 0, -1));
    Collidable  d;
    d.load(defaults.in);
    EXPECT_EQ(d.counter(), 0);
    EXPECT_EQ(shape_of(d), "0{1,1{3},4}");
}

TEST(Cls2Collidable, FlagBytesAppliedInOrder)
{
    // 2 alone is passed over before it can move the cursor; 6 climbs and reads on.
    OutlineWriter w;
    w.node(1, Box({0, 0}, {1, 1}));
    w.node(3, Circle(0, 0, 1));   // child of the root
    w.flags(2);                   // passed over
    w.node(1, Point2(0, 0));      // second child of the root
    w.node(3, Point2(1, 1));      // child of that point
    w.flags(6);                   // climbs back to the root
    w.node(1, Point2(2, 2));      // child of the root
    w.flags(128);
    MemoryInput m(w.finish());
    Collidable  c;
    c.load(m.in);
    EXPECT_TRUE(m.in.good());
    EXPECT_EQ(shape_of(c), "0{1,3{3},3}");
}

TEST(Cls2Collidable, EmptyTreeStillReadsThePose)
{
    OutlineWriter w;
    // A first flag byte of 0 ends the tree before it has a root.
    w.flags(0);
    MemoryInput m(w.finish(1, 1, 0, 4));
    Collidable  c;
    c.load(m.in);
    EXPECT_TRUE(m.in.good());
    EXPECT_EQ(c.root(), nullptr);
    EXPECT_EQ(c.layer(), 4);
    EXPECT_EQ(c.counter(), 1);
}

// Damage stops the load with the stream failed; the nodes read before it stay valid.
TEST(Cls2Collidable, DamagedOutlinesKeepTheNodesRead)
{
    Properties stranger;
    struct Case {
        const char* name;
        std::string bytes;
        std::string shape;
        const char* detail;
    };
    std::vector<Case> cases;
    {
        OutlineWriter w;
        w.node(1, Box({0, 0}, {1, 1}));
        w.node(3, Circle(0, 0, 1));
        w.node(5, Circle(0, 0, 2));  // climbs above the root
        cases.push_back({"climb", w.finish(), "0{1}", "climbs above its root"});
    }
    {
        OutlineWriter w;
        w.node(1, Box({0, 0}, {1, 1}));
        w.node(3, Circle(0, 0, 1));
        w.object(1, nullptr, Primitive::stored_type_name);  // a null primitive record
        cases.push_back({"null", w.finish(), "0{1}", "without a primitive"});
    }
    {
        OutlineWriter w;
        w.node(1, Box({0, 0}, {1, 1}));
        w.object(3, &stranger, stranger.stored_type());  // no primitive
        cases.push_back({"stranger", w.finish(), "0", "unexpected class"});
    }
    {
        OutlineWriter w;
        w.node(1, Box({0, 0}, {1, 1}));
        w.node(3, Circle(0, 0, 1));
        w.flags(128);
        std::string bytes = w.finish();
        // Ten bytes fewer damage the pose, after both nodes were read. Twenty-five reach back into
        // the circle's record, so the box alone is kept.
        cases.push_back({"truncated pose", bytes.substr(0, bytes.size() - 10), "0{1}", nullptr});
        cases.push_back({"truncated record", bytes.substr(0, bytes.size() - 25), "0", nullptr});
    }
    {
        OutlineWriter w;
        w.node(1, Box({0, 0}, {1, 1}));
        std::string bytes = w.finish();
        // The class name of the next record made unknown.
        OutlineWriter v;
        v.node(1, Box({0, 0}, {1, 1}));
        v.node(3, Circle(0, 0, 1));
        std::string with_circle = v.finish();
        // Changing one letter keeps the length of the name, so the rest of the stream stays in
        // place and the name alone is damaged.
        size_t      at = with_circle.find("Circle");
        with_circle[at] = 'X';
        cases.push_back({"unknown class", with_circle, "0", "without a primitive"});
    }
    // Each stream is loaded twice: once without throwing, to see the failed state, and once with a
    // mask that throws, to see the message. The tree left behind has to be the same both times.
    for (const Case& k : cases) {
        MemoryInput quiet(k.bytes);
        Collidable  c;
        c.load(quiet.in);
        EXPECT_TRUE(quiet.in.fail()) << k.name;
        EXPECT_EQ(shape_of(c), k.shape) << k.name;
        for (Node* node = c.root(); node; node = Collidable::next(node)) {
            ASSERT_TRUE(node->primitive) << k.name;
            EXPECT_EQ(node->primitive->owner(), &c);
        }

        MemoryInput raising(k.bytes, io::state_bad | io::state_fail);
        Collidable  r;
        try {
            r.load(raising.in);
            ADD_FAILURE() << k.name << " raised nothing";
        } catch (const io::Failure& e) {
            if (k.detail) {
                EXPECT_NE(std::string(e.what()).find(k.detail), std::string::npos)
                    << k.name << ": " << e.what();
            }
        }
        EXPECT_EQ(shape_of(r), k.shape) << k.name;
    }
}

TEST(Cls2Collidable, PoseChangesCountOnce)
{
    // A new collidable stands at 1. Setting the value it already has is no change, so the four
    // calls add two.
    Collidable c;
    EXPECT_EQ(c.counter(), 1);
    c.set_position({1, 2});
    c.set_position({1, 2});
    EXPECT_EQ(c.counter(), 2);
    c.set_angle(0.25f);
    c.set_angle(0.25f);
    EXPECT_EQ(c.counter(), 3);
    EXPECT_EQ(c.sin_angle(), std::sin(0.25f));
    Vec2 p = c.to_local(c.to_world({3, -1}));
    EXPECT_NEAR(p.x, 3, 1e-5f);
    EXPECT_NEAR(p.y, -1, 1e-5f);
}

TEST(Cls2Collidable, PrimitivesOutlivingTheirOwnerLoseIt)
{
    SharedPtr<Primitive> kept;
    {
        Collidable c;
        c.set_position({5, 5});
        // A box is a centre and half extents, so the centre (1, 1) moves by (5, 5) to (6, 6).
        // Without an owner there is no pose to apply, and the bounds are those of the local shape.
        kept = c.add_box({{1, 1}, {1, 1}})->primitive;
        EXPECT_EQ(kept->bounds(), Box({6, 6}, {1, 1}));
    }
    EXPECT_EQ(kept->owner(), nullptr);
    EXPECT_EQ(kept->bounds(), Box({1, 1}, {1, 1}));
}

TEST(Cls2Collidable, UpdateBoundsBuildsCirclesOrBoxes)
{
    // A long thin group: the circle about it covers more than its box, so boxes replace them.
    Collidable thin;
    thin.set_position({10, 0});
    // The shapes given to top and inner are placeholders that update_bounds replaces.
    Node* top = thin.add_box({});
    Node* inner = thin.add_circle(top, {0, 0, 0.1f});
    thin.add_point(inner, {-4, 0});
    thin.add_point(inner, {4, 0.5f});
    thin.add_segment(top, Segment::from_ends({-5, 0}, {5, 0}));
    // With true the bounds are circles. The leaves span x from -5 to 5 and y from 0 to 0.5, so the
    // centre is (0, 0.25); the farthest leaf point is 5 across and 0.25 up from it, a radius of
    // about 5.006.
    thin.update_bounds(true);
    EXPECT_EQ(top->primitive->kind(), kind_circle);
    EXPECT_EQ(inner->primitive->kind(), kind_circle);
    const Circle& circle = static_cast<CirclePrimitive&>(*top->primitive).local_shape();
    EXPECT_FLOAT_EQ(circle.x, 0);
    EXPECT_FLOAT_EQ(circle.y, 0.25f);
    EXPECT_NEAR(circle.radius, std::sqrt(25 + 0.0625f), 1e-5f);
    // Inner circles share the centre, with their own subtree's radius.
    const Circle& small = static_cast<CirclePrimitive&>(*inner->primitive).local_shape();
    EXPECT_FLOAT_EQ(small.y, 0.25f);
    EXPECT_NEAR(small.radius, std::sqrt(16 + 0.0625f), 1e-5f);

    // With false a box is taken where it has the smaller area: 10 * 0.5 = 5 here, against about
    // 78.7 for the circle.
    thin.update_bounds(false);
    ASSERT_EQ(top->primitive->kind(), kind_box);
    ASSERT_EQ(inner->primitive->kind(), kind_box);
    EXPECT_EQ(static_cast<BoxPrimitive&>(*top->primitive).local_shape(),
              Box({0, 0.25f}, {5, 0.25f}));
    EXPECT_EQ(static_cast<BoxPrimitive&>(*inner->primitive).local_shape(),
              Box({0, 0.25f}, {4, 0.25f}));
    EXPECT_EQ(top->primitive->owner(), &thin);
    EXPECT_EQ(top->primitive->bounds(), Box({10, 0.25f}, {5, 0.25f}));

    // A compact group (circle area not above the box's) keeps its circles.
    Collidable compact;
    // The leaves span 1 to 3 both ways, a box of area 4, while the circle of radius 1 covers about
    // 3.14.
    Node*      root = compact.add_box({});
    compact.add_circle(root, {2, 2, 1});
    compact.add_point(root, {2.5f, 2});
    compact.update_bounds(false);
    EXPECT_EQ(root->primitive->kind(), kind_circle);
    EXPECT_EQ(static_cast<CirclePrimitive&>(*root->primitive).local_shape(), Circle(2, 2, 1));

    // A single top-level leaf keeps its own primitive in both modes.
    Collidable single;
    Node*      only = single.add_box({{1, 1}, {2, 3}});
    Primitive* before = only->primitive.get();
    single.update_bounds(false);
    single.update_bounds(true);
    EXPECT_EQ(only->primitive.get(), before);
}

TEST(Cls2Collidable, BoundingPrimitivesCarryTheProperties)
{
    Collidable  c;
    Properties* properties = new Properties;
    Node*       top = c.add_box({}, properties);
    // These points give a box of area 4 and a circle of about 6.28, so top ends up with a new box
    // primitive, which must take over the properties of the old one.
    c.add_point(top, {1, 1});
    c.add_point(top, {-1, 3});
    c.update_bounds(false);
    EXPECT_EQ(top->primitive->properties().get(), properties);
}

// Walks, bounds and destruction follow links instead of recursing per level.
TEST(Cls2Collidable, DeepTreesNeedNoStack)
{
    const int depth = 1000000;
    Node*     last = nullptr;
    {
        // The inner block makes the destruction of the tree part of the test; last points into
        // that tree and must not be used after the block.
        Collidable c;
        Node*      node = c.add_circle({0, 0, 1});
        // The last i is 999999, which leaves 0 modulo 7 and 4 modulo 5.
        for (int i = 1; i < depth; ++i)
            node = c.add_point(node, {float(i % 7), float(i % 5)});
        last = node;
        int count = 0;
        for (Node* n = c.root(); n; n = Collidable::next(n)) ++count;
        EXPECT_EQ(count, depth);
        // The one leaf is the deepest point, (0, 4); every inner node gets a circle of
        // radius 0 about it.
        c.update_bounds(false);
        EXPECT_EQ(c.root()->primitive->kind(), kind_circle);
        EXPECT_EQ(c.root()->primitive->bounds(), Box({0, 4}, {0, 0}));
        EXPECT_EQ(last->parent->primitive->bounds(), Box({0, 4}, {0, 0}));
        Box box;
        ASSERT_TRUE(c.primitive_bounds(box));
        EXPECT_EQ(box, Box({0, 4}, {0, 0}));
    }
}

TEST(Cls2Collidable, DeepOutlineFileLoads)
{
    const int     depth = 20000;
    OutlineWriter w;
    w.node(1, Circle(0, 0, 1));
    // Flag 3 moves down before adding, so each point hangs under the node before it.
    for (int i = 1; i < depth; ++i) w.node(3, Point2(float(i), 0));
    w.flags(128);
    MemoryInput m(w.finish());
    Collidable  c;
    c.load(m.in);
    EXPECT_TRUE(m.in.good());
    EXPECT_EQ(c.node_count(), size_t(depth));
    c.update_bounds(true);
    EXPECT_EQ(c.root()->primitive->kind(), kind_circle);
}

TEST(Cls2Collidable, Regions)
{
    RegionCircle circle(Circle(1, 1, 2));
    EXPECT_TRUE(circle.contains({3, 1}));  // the rim belongs to it
    EXPECT_FALSE(circle.contains({3.01f, 1}));
    Rect r = circle.rect();
    EXPECT_EQ(r.min_x, -1);
    EXPECT_EQ(r.max_y, 3);

    Collidable c;
    c.set_position({10, 0});
    Node* top = c.add_box({});
    // In the world the segment runs from x = 8 to 12. The margin of 0.5 widens that to 7.5 and
    // 12.5, and (12.6, 0) is 0.6 past the end.
    c.add_segment(top, Segment::from_ends({-2, 0}, {2, 0}));
    c.update_bounds(false);
    RegionCls2 region(c, 0.5f);
    EXPECT_TRUE(region.contains({10, 0.49f}));
    EXPECT_TRUE(region.contains({12, 0.5f}));  // within the margin of the end, rim included
    EXPECT_FALSE(region.contains({10, 0.51f}));
    EXPECT_FALSE(region.contains({12.6f, 0}));
    Rect rect = region.rect();
    EXPECT_FLOAT_EQ(rect.min_x, 7.5f);
    EXPECT_FLOAT_EQ(rect.max_x, 12.5f);
    EXPECT_FLOAT_EQ(rect.min_y, -0.5f);
    EXPECT_FLOAT_EQ(rect.max_y, 0.5f);
}

}  // namespace
}  // namespace orvel::cls2
