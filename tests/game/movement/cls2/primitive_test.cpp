/*
 * Checks how collision primitives are stored, placed and measured. Shapes are saved to an
 * in-memory stream, the bytes compared with a layout worked out by hand, and the same bytes loaded
 * into a fresh primitive that must hold an equal shape. The other tests give a primitive an owner
 * or none and compare its world shape, bounds and greatest distance with numbers that can be
 * followed on paper. The world shape is cached against the owner's counter, so several tests move,
 * replace or reload something and then ask for the shape again.
 */
#include "game/movement/cls2/primitive.h"

#include <cmath>

#include <gtest/gtest.h>

#include "game/movement/cls2/collidable.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::cls2 {
namespace {

using test::MemoryInput;
using test::MemoryOutput;

// The body a primitive saves (without the header of the stream).
template <class T>
std::string saved_body(const T& shape, const SharedPtr<Properties>& properties = {})
{
    PrimitiveProxy<T> primitive(shape, nullptr, properties);
    MemoryOutput      m;
    // The output already holds the stream header here, so its size has to be taken before saving
    // for the cut to fall exactly where the body begins.
    size_t            start = m.bytes().size();
    primitive.save(m.out);
    return m.bytes().substr(start);
}

// Loads a body made by saved_body into an empty primitive of the same shape type. A header from a
// fresh output goes in front because the input expects a whole stream, and the state mask turns a
// failed read into an exception instead of a silently wrong shape. The kind is unset before
// loading and must match the shape's own kind afterwards.
template <class T>
T read_back(const std::string& body)
{
    MemoryOutput header;
    MemoryInput  m(header.bytes() + body, io::state_bad | io::state_fail);
    PrimitiveProxy<T> primitive;
    EXPECT_EQ(primitive.kind(), kind_unset);
    primitive.load(m.in);
    EXPECT_TRUE(m.in.good());
    EXPECT_EQ(primitive.kind(), ShapeTraits<T>::kind);
    return primitive.local_shape();
}

// The base part of a primitive without properties: version, kind, null object, null block.
std::string base_part(int8_t kind)
{
    // The brace form keeps the leading zero byte, at which a plain C string would end. The result
    // is 10 bytes: two for version and kind, eight zeros for the two nulls.
    return std::string{'\0', char(kind)} + std::string(8, '\0');
}

// Each body is one leading byte, the shape, then the 10 byte base part. Circle and point store
// their bare floats, while box, segment, tube and face put one more byte before theirs, which is
// why their sizes begin with 1 + 1.
TEST(Cls2Primitives, SavedFormsAndSizes)
{
    Circle      circle(1.5f, -2, 0.25f);
    std::string body = saved_body(circle);
    ASSERT_EQ(body.size(), 1 + 12 + base_part(1).size());
    EXPECT_EQ(body[0], 0);
    // Comparing raw memory relies on Circle being three packed floats in stored order.
    EXPECT_EQ(std::memcmp(body.data() + 1, &circle, 12), 0);
    EXPECT_EQ(body.substr(13), base_part(1));
    EXPECT_EQ(read_back<Circle>(body), circle);

    Point2 point(3, 4);
    body = saved_body(point);
    ASSERT_EQ(body.size(), 1 + 8 + base_part(3).size());
    EXPECT_EQ(body.substr(9), base_part(3));
    EXPECT_EQ(read_back<Point2>(body), point);

    Box box({1, 2}, {3, 4});
    body = saved_body(box);
    ASSERT_EQ(body.size(), 1 + 1 + 16 + base_part(0).size());
    const float fields[4] = {1, 2, 3, 4};
    // The box's floats start at offset 2, centre before half extents, so the base part follows at
    // 2 + 16 = 18.
    EXPECT_EQ(std::memcmp(body.data() + 2, fields, 16), 0);
    EXPECT_EQ(body.substr(18), base_part(0));
    EXPECT_EQ(read_back<Box>(body), box);

    // A segment is stored as centre, direction and half length, five floats or 20 bytes; a tube
    // adds its radius for 24, and a face has three vertices of two floats, also 24.
    Segment segment = Segment::from_ends({0, 0}, {3, 4});
    EXPECT_EQ(saved_body(segment).size(), 1 + 1 + 20 + base_part(4).size());
    EXPECT_EQ(read_back<Segment>(saved_body(segment)), segment);
    Tube tube = Tube::from_ends({1, 1}, {1, 5}, 0.5f);
    EXPECT_EQ(saved_body(tube).size(), 1 + 1 + 24 + base_part(5).size());
    EXPECT_EQ(read_back<Tube>(saved_body(tube)), tube);
    Face face({0, 0}, {1, 0}, {0, 1});
    EXPECT_EQ(saved_body(face).size(), 1 + 1 + 24 + base_part(7).size());
    EXPECT_EQ(read_back<Face>(saved_body(face)), face);
}

TEST(Cls2Primitives, SharedPropertiesReadBackShared)
{
    SharedPtr<Properties>      shared(new Properties);
    SharedPtr<Primitive>       a(new CirclePrimitive({0, 0, 1}, nullptr, shared));
    SharedPtr<Primitive>       b(new PointPrimitive({1, 1}, nullptr, shared));
    MemoryOutput               m;
    io::write_shared(m.out, a);
    io::write_shared(m.out, b);

    // One input reads both primitives, in the order written, since sharing can only be recognised
    // within a single stream.
    MemoryInput          in(m.bytes(), io::state_bad | io::state_fail);
    SharedPtr<Primitive> ra, rb;
    io::read_shared(in.in, ra);
    io::read_shared(in.in, rb);
    ASSERT_TRUE(ra && rb);
    ASSERT_TRUE(ra->properties());
    EXPECT_EQ(ra->properties().get(), rb->properties().get());
    // The control block must be the same too, so that both pointers count references to the
    // properties together.
    EXPECT_EQ(ra->properties().block(), rb->properties().block());
    EXPECT_EQ(ra->kind(), kind_circle);
    EXPECT_EQ(rb->kind(), kind_point);
}

// A stored kind outside the pair table, or not the kind of the class read, fails the stream
// and names the kind.
TEST(Cls2Primitives, RefusesForeignKinds)
{
    // The kind is a signed byte here but is reported unsigned, so -56 appears as 256 - 56 = 200.
    // Kind 0 is a valid kind, the box's, and is refused only because a circle is being read.
    struct Case {
        int8_t      kind;
        const char* detail;
    } cases[] = {
        {2, "Collision primitive of unknown kind 2."},
        {6, "Collision primitive of unknown kind 6."},
        {8, "Collision primitive of unknown kind 8."},
        {-56, "Collision primitive of unknown kind 200."},
        {0, "Collision primitive of kind 0 where kind 1 is due."},
    };
    for (const Case& k : cases) {
        std::string body = saved_body(Circle(0, 0, 1));
        // In a circle's body the base part starts at 1 + 12 = 13 with its version, so the kind is
        // byte 14.
        body[14] = char(k.kind);
        MemoryOutput header;
        {
            // Without a state mask the failure shows only in the stream state, and the primitive
            // must keep its unset kind. The second load below uses the mask to get the message
            // from the exception.
            MemoryInput     m(header.bytes() + body);
            CirclePrimitive primitive;
            primitive.load(m.in);
            EXPECT_TRUE(m.in.fail()) << int(k.kind);
            EXPECT_EQ(primitive.kind(), kind_unset);
        }
        MemoryInput     m(header.bytes() + body, io::state_bad | io::state_fail);
        CirclePrimitive primitive;
        try {
            primitive.load(m.in);
            ADD_FAILURE() << "no failure for kind " << int(k.kind);
        } catch (const io::Failure& e) {
            EXPECT_NE(std::string(e.what()).find(k.detail), std::string::npos) << e.what();
        }
    }
}

TEST(Cls2Primitives, WithoutOwnerTheLocalShapeIsTheWorldShape)
{
    BoxPrimitive box({{1, 2}, {3, 4}}, nullptr, nullptr);
    // Compares addresses: without an owner no copy is made, the local shape itself is returned.
    EXPECT_EQ(&box.world_shape(), &box.local_shape());
    EXPECT_EQ(box.bounds(), box.bounds_local());
    EXPECT_EQ(box.max_distance({1, 2}), 5.0f);
}

TEST(Cls2Primitives, WorldShapesFollowTheOwner)
{
    Collidable owner;
    owner.set_position({10, 0});
    owner.set_angle(1.5707964f);  // a quarter turn

    // A box keeps its half width along x; only its centre turns round the owner.
    BoxPrimitive box({{2, 0}, {3, 1}}, &owner, nullptr);
    // The local centre (2, 0) turns to (0, 2) and moves by (10, 0), giving (10, 2).
    EXPECT_NEAR(box.world_shape().centre.x, 10, 1e-5f);
    EXPECT_NEAR(box.world_shape().centre.y, 2, 1e-5f);
    EXPECT_EQ(box.world_shape().half, Vec2(3, 1));

    TubePrimitive tube(Tube::from_ends({0, 0}, {4, 0}, 0.5f), &owner, nullptr);
    EXPECT_NEAR(tube.world_shape().direction.x, 0, 1e-6f);
    EXPECT_NEAR(tube.world_shape().direction.y, 1, 1e-6f);
    EXPECT_EQ(tube.world_shape().radius, 0.5f);

    SegmentPrimitive segment(Segment::from_ends({0, 0}, {0, 2}), &owner, nullptr);
    // The end (0, 0) lands on (10, 0); the end (0, 2) turns to (-2, 0) and lands on (8, 0).
    EXPECT_NEAR(segment.world_shape().first_end().x, 10, 1e-5f);
    EXPECT_NEAR(segment.world_shape().second_end().x, 8, 1e-5f);

    FacePrimitive face({{1, 0}, {0, 0}, {0, 1}}, &owner, nullptr);
    EXPECT_NEAR(face.world_shape().vertices[0].y, 1, 1e-5f);

    // The cache follows the counter: a move is seen, a repeated pose changes nothing.
    owner.set_position({0, 0});
    EXPECT_NEAR(box.world_shape().centre.x, 0, 1e-5f);
    int32_t counter = owner.counter();
    owner.set_position({0, 0});
    owner.set_angle(1.5707964f);
    EXPECT_EQ(owner.counter(), counter);
}

TEST(Cls2Primitives, BoundsAndGreatestDistances)
{
    PointPrimitive point({2, 3}, nullptr, nullptr);
    EXPECT_EQ(point.bounds(), Box({2, 3}, {0, 0}));
    CirclePrimitive circle({1, 1, 2}, nullptr, nullptr);
    EXPECT_EQ(circle.bounds(), Box({1, 1}, {2, 2}));
    // From (4, 5) to the centre (1, 1) is 5, plus the radius 2.
    EXPECT_EQ(circle.max_distance({4, 5}), 7.0f);

    // A tube's bounds are its four corners: each end +/- radius across the axis.
    TubePrimitive tube(Tube::from_ends({0, 0}, {4, 0}, 1), nullptr, nullptr);
    Box           b = tube.bounds();
    EXPECT_NEAR(b.centre.x, 2, 1e-6f);
    EXPECT_NEAR(b.half.x, 2, 1e-6f);
    EXPECT_NEAR(b.half.y, 1, 1e-6f);
    // The farthest corners are (4, 1) and (4, -1), hence sqrt(16 + 1). The ends are flat, so the
    // radius adds nothing along the axis.
    EXPECT_NEAR(tube.max_distance({0, 0}), std::sqrt(17.0f), 1e-5f);

    SegmentPrimitive segment(Segment::from_ends({-1, 0}, {3, 0}), nullptr, nullptr);
    EXPECT_EQ(segment.max_distance({0, 0}), 3.0f);
    FacePrimitive face({{0, 0}, {4, 0}, {0, 3}}, nullptr, nullptr);
    EXPECT_EQ(face.bounds(), Box({2, 1.5f}, {2, 1.5f}));
    EXPECT_EQ(face.max_distance({0, 0}), 4.0f);
    BoxPrimitive box({{0, 0}, {3, 4}}, nullptr, nullptr);
    EXPECT_EQ(box.max_distance({0, 0}), 5.0f);
}

// Equal ends leave no vector to normalise, so a fixed unit direction stands in and later uses of
// it stay finite.
TEST(Cls2Primitives, EqualEndsGiveDirectionXAndNoLength)
{
    Segment s = Segment::from_ends({2, 3}, {2, 3});
    EXPECT_EQ(s.direction, Vec2(1, 0));
    EXPECT_EQ(s.half_length, 0.0f);
    EXPECT_EQ(s.centre, Vec2(2, 3));
    Tube t = Tube::from_ends({2, 3}, {2, 3}, 0.5f);
    EXPECT_EQ(t.direction, Vec2(1, 0));
    EXPECT_EQ(t.half_length, 0.0f);
    EXPECT_EQ(t.radius, 0.5f);
}

TEST(Cls2Primitives, RebaseKeepsTheWorldPlaceAndShiftMovesTheLocalShape)
{
    Collidable first, second;
    first.set_position({1, 2});
    first.set_angle(0.5f);
    second.set_position({-3, 4});
    second.set_angle(-1.0f);

    TubePrimitive tube(Tube::from_ends({0, 0}, {2, 1}, 0.3f), &first, nullptr);
    // Taken by value, because world_shape returns a reference whose contents change once the tube
    // is rebased.
    Tube          before = tube.world_shape();
    // The order matters: rebase works out the new local shape while the first body is still the
    // owner, then the owner is replaced, and the cached shape is dropped so that the checks see
    // one computed from the second.
    tube.rebase(second);
    tube.set_owner(&second);
    tube.invalidate_world_shape();
    EXPECT_NEAR(tube.world_shape().centre.x, before.centre.x, 1e-5f);
    EXPECT_NEAR(tube.world_shape().centre.y, before.centre.y, 1e-5f);
    EXPECT_NEAR(tube.world_shape().direction.x, before.direction.x, 1e-5f);
    EXPECT_NEAR(tube.world_shape().direction.y, before.direction.y, 1e-5f);

    SegmentPrimitive segment(Segment::from_ends({0, 0}, {2, 0}), nullptr, nullptr);
    segment.shift({1, 1});
    EXPECT_EQ(segment.local_shape().first_end(), Vec2(1, 1));
    EXPECT_EQ(segment.local_shape().second_end(), Vec2(3, 1));
    CirclePrimitive circle({0, 0, 2}, nullptr, nullptr);
    circle.shift({-1, 5});
    EXPECT_EQ(circle.local_shape(), Circle(-1, 5, 2));
}

// After loading, the stamp is -1 and the first use computes the world shape for the owner.
TEST(Cls2Primitives, LoadingInvalidatesTheCachedWorldShape)
{
    Collidable owner;
    owner.set_position({5, 5});
    std::string     body = saved_body(Circle(1, 0, 1));
    MemoryOutput    header;
    MemoryInput     m(header.bytes() + body);
    CirclePrimitive circle({0, 0, 9}, &owner, nullptr);
    // This call fills the cache. The owner does not move afterwards, so its counter alone would
    // keep (5, 5, 9) current; only the invalidation in load makes the next call give (1, 0) + (5,
    // 5) with radius 1.
    EXPECT_EQ(circle.world_shape(), Circle(5, 5, 9));
    circle.load(m.in);
    EXPECT_EQ(circle.world_shape(), Circle(6, 5, 1));
}

}  // namespace
}  // namespace orvel::cls2
