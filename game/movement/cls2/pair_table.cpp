// The process-wide 8 x 8 table of pair policies indexed by the kinds of two primitives.
#include "game/movement/cls2/pair_table.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "game/movement/cls2/collider.h"
#include "game/movement/cls2/pair_tests.h"

namespace orvel::cls2 {

namespace {

// The cast is unchecked, so the primitive must really be a PrimitiveProxy of T. The table keeps
// this rule: each cell's policies name the same shape types as the kinds that select the cell.
template <class T>
const T& world(Primitive& p)
{
    return static_cast<PrimitiveProxy<T>&>(p).world_shape();
}

// ---- policy families ----
template <class A, class B>
struct DirectIntersecting : IntersectingPolicy {
    bool operator()(DefaultCollider& c, Primitive& a, Primitive& b) const override
    {
        return test_intersecting(world<A>(a), world<B>(b), c.tolerance());
    }
};
// Serves a cell whose test is written with the two shapes the other way round: the Circle-Box cell
// calls the Box-Circle test with b's shape first. Intersection is symmetric, so the answer needs
// no conversion.
template <class A, class B>
struct ReverseIntersecting : IntersectingPolicy {
    bool operator()(DefaultCollider& c, Primitive& a, Primitive& b) const override
    {
        return test_intersecting(world<B>(b), world<A>(a), c.tolerance());
    }
};
struct AlwaysIntersecting : IntersectingPolicy {
    bool operator()(DefaultCollider&, Primitive&, Primitive&) const override { return true; }
};
struct AlwaysNotIntersecting : IntersectingPolicy {
    bool operator()(DefaultCollider&, Primitive&, Primitive&) const override { return false; }
};

template <class A, class B>
struct DirectFindContacts : FindContactsPolicy {
    void operator()(DefaultCollider& c, Primitive& a, Primitive& b) const override
    {
        test_contacts(c, a, world<A>(a), b, world<B>(b), c.tolerance());
    }
};
// The primitives are swapped along with their shapes, so each point stays with its own primitive.
// In the stored Contact, a is then this call's b; the key is unaffected, as add_intersection
// orders the owners by address.
template <class A, class B>
struct ReverseFindContacts : FindContactsPolicy {
    void operator()(DefaultCollider& c, Primitive& a, Primitive& b) const override
    {
        test_contacts(c, b, world<B>(b), a, world<A>(a), c.tolerance());
    }
};
// Lets contacts_walk pass a pair of leaves without storing anything and carry on with the next
// one, where the throwing policy below would end the walk.
struct AlwaysNoContacts : FindContactsPolicy {
    void operator()(DefaultCollider&, Primitive&, Primitive&) const override {}
};
struct NotImplementedFindContacts : FindContactsPolicy {
    void operator()(DefaultCollider&, Primitive&, Primitive&) const override
    {
        throw_exception("NOT IMPLEMENTED");
    }
};

template <class A, class B>
struct DirectCheckInside : CheckInsidePolicy {
    int32_t operator()(DefaultCollider&, Primitive& a, Primitive& b) const override
    {
        return test_check_inside(world<A>(a), world<B>(b));
    }
};
struct NotImplementedCheckInside : CheckInsidePolicy {
    int32_t operator()(DefaultCollider&, Primitive&, Primitive&) const override
    {
        // No return follows, so this relies on throw_exception not coming back.
        throw_exception("NOT IMPLEMENTED");
    }
};

struct InfinityDistance : DistancePolicy {
    float operator()(DefaultCollider&, Primitive&, Primitive&) const override { return INFINITY; }
};

// ---- the table ----
// Rows are the kind of a, columns the kind of b; rows and columns 2 and 6 stay empty.
struct PairTable {
    // Holds 8 rows of 8, and a null pointer marks a pair without policies; the 36 calls of set
    // below leave 28 cells null.
    std::array<std::unique_ptr<PairPolicies>, 64> cells;

    template <class A, class B, class I, class F, class C>
    void set()
    {
        auto cell = std::make_unique<PairPolicies>();
        cell->check_inside = std::make_unique<C>();
        cell->intersecting = std::make_unique<I>();
        cell->find_contacts = std::make_unique<F>();
        cell->distance = std::make_unique<InfinityDistance>();
        // The row comes from A and the column from B, so kinds 3 and 5 would give 3 * 8 + 5 = 29.
        // Kinds must stay within 0 to 7, or the index would run into another row or past the
        // array.
        cells[ShapeTraits<A>::kind * 8 + ShapeTraits<B>::kind] = std::move(cell);
    }

    PairTable()
    {
        using NIF = NotImplementedFindContacts;
        using NIC = NotImplementedCheckInside;
        using Always = AlwaysIntersecting;
        using Never = AlwaysNotIntersecting;
        using None = AlwaysNoContacts;

        // The shape types are repeated inside each policy and must agree with the first two
        // arguments; a mismatch could make world cast to the wrong type.
        set<Box, Box, DirectIntersecting<Box, Box>, DirectFindContacts<Box, Box>,
            DirectCheckInside<Box, Box>>();
        set<Box, Circle, DirectIntersecting<Box, Circle>, DirectFindContacts<Box, Circle>,
            DirectCheckInside<Box, Circle>>();
        set<Box, Point2, Always, NIF, DirectCheckInside<Box, Point2>>();
        set<Box, Segment, Always, NIF, DirectCheckInside<Box, Segment>>();
        set<Box, Tube, Always, NIF, DirectCheckInside<Box, Tube>>();
        set<Box, Face, Always, None, NIC>();

        // Containment is ordered: check_inside asks whether b lies in a, so outside the Box row
        // just Face with Point2 has an answer.
        set<Circle, Box, ReverseIntersecting<Circle, Box>, ReverseFindContacts<Circle, Box>, NIC>();
        set<Circle, Circle, DirectIntersecting<Circle, Circle>,
            DirectFindContacts<Circle, Circle>, NIC>();
        set<Circle, Point2, ReverseIntersecting<Circle, Point2>,
            ReverseFindContacts<Circle, Point2>, NIC>();
        set<Circle, Segment, ReverseIntersecting<Circle, Segment>,
            ReverseFindContacts<Circle, Segment>, NIC>();
        set<Circle, Tube, ReverseIntersecting<Circle, Tube>, ReverseFindContacts<Circle, Tube>,
            NIC>();
        set<Circle, Face, DirectIntersecting<Circle, Face>, None, NIC>();

        set<Point2, Box, DirectIntersecting<Point2, Box>, NIF, NIC>();
        set<Point2, Circle, DirectIntersecting<Point2, Circle>,
            DirectFindContacts<Point2, Circle>, NIC>();
        set<Point2, Point2, Never, None, NIC>();
        set<Point2, Segment, Never, None, NIC>();
        set<Point2, Tube, DirectIntersecting<Point2, Tube>, DirectFindContacts<Point2, Tube>,
            NIC>();
        set<Point2, Face, DirectIntersecting<Point2, Face>, None, NIC>();

        set<Segment, Box, Always, NIF, NIC>();
        set<Segment, Circle, DirectIntersecting<Segment, Circle>,
            DirectFindContacts<Segment, Circle>, NIC>();
        set<Segment, Point2, Never, None, NIC>();
        // This cell can report a crossing but stores no contact for it.
        set<Segment, Segment, DirectIntersecting<Segment, Segment>, None, NIC>();
        set<Segment, Tube, DirectIntersecting<Segment, Tube>, None, NIC>();
        set<Segment, Face, Never, None, NIC>();

        set<Tube, Box, Always, NIF, NIC>();
        set<Tube, Circle, DirectIntersecting<Tube, Circle>, DirectFindContacts<Tube, Circle>,
            NIC>();
        set<Tube, Point2, ReverseIntersecting<Tube, Point2>, ReverseFindContacts<Tube, Point2>,
            NIC>();
        set<Tube, Segment, DirectIntersecting<Tube, Segment>, None, NIC>();
        set<Tube, Tube, DirectIntersecting<Tube, Tube>, None, NIC>();
        set<Tube, Face, Never, None, NIC>();

        set<Face, Box, Always, None, NIC>();
        set<Face, Circle, ReverseIntersecting<Face, Circle>, None, NIC>();
        set<Face, Point2, ReverseIntersecting<Face, Point2>, None,
            DirectCheckInside<Face, Point2>>();
        set<Face, Segment, Never, None, NIC>();
        set<Face, Tube, Never, None, NIC>();
        set<Face, Face, Never, None, NIC>();
    }
};

}  // namespace

// ---- pair_policies ----
const PairPolicies& pair_policies(int32_t kind_a, int32_t kind_b)
{
    // A local static is built once, even when threads arrive together, and the table is not
    // changed afterwards, so callers may hold the returned reference until exit.
    static const PairTable table;
    const PairPolicies*    cell = nullptr;
    // The range check must come before the lookup, since the array's operator[] need not check
    // anything; without it the kinds 0 and 9 would quietly read cell 9, that of the kinds 1 and 1.
    if (kind_a >= 0 && kind_a < 8 && kind_b >= 0 && kind_b < 8)
        cell = table.cells[kind_a * 8 + kind_b].get();
    if (!cell) {
        char text[80];
        std::snprintf(text, sizeof text, "No pair test for the primitive kinds %d and %d.",
                      int(kind_a), int(kind_b));
        throw_logic_error(ORVEL_HERE, text);
    }
    return *cell;
}

}  // namespace orvel::cls2
