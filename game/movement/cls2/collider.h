// Colliders: pair questions about two primitives, and the walks over two collidables.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "foundation/core/exception.h"
#include "game/movement/cls2/collidable.h"

namespace orvel::cls2 {

// Thrown by the box-box contact test for boxes that overlap on both axes.
class Intersection : public Exception {};

// Where two primitives touch: a point on each.
struct Contact {
    Primitive* a = nullptr;
    Vec2       point_a;
    Primitive* b = nullptr;
    Vec2       point_b;
};

// The answers of check_inside.
enum Inside : int32_t { b_inside_a = 0, b_outside_a = 1, b_partly_inside_a = 2 };

// Asks about two primitives and keeps the contacts it is told about, keyed by the owners of
// the two primitives (the lower address first). The store is emptied only by the destructor.
class Collider {
public:
    using Key = std::pair<Collidable*, Collidable*>;
    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            return std::hash<Collidable*>()(key.first) * 31 + std::hash<Collidable*>()(key.second);
        }
    };
    using Store = std::unordered_multimap<Key, Contact, KeyHash>;

    Collider() : store_(100) {}
    virtual ~Collider() = default;

    virtual bool    intersecting(Primitive& a, Primitive& b) = 0;
    virtual int32_t check_inside(Primitive& a, Primitive& b) = 0;  // an Inside value
    virtual void    find_contacts(Primitive& a, Primitive& b) = 0;  // each through add_intersection
    // Stores the contact and makes each owner a partner of the other.
    virtual void    add_intersection(const Contact& contact);

    // Walk 1: whether the primitive intersects a leaf of the collidable, entering only the
    // inner nodes whose bounding primitive it intersects.
    bool intersecting_walk(Primitive& p, const Collidable& c);
    // Walk 2: whether a leaf of `a` intersects `b` (walk 1 per leaf), entering only the inner
    // nodes of `a` whose bounding primitive intersects the root of `b`.
    bool intersecting_walk(const Collidable& a, const Collidable& b);
    // Walk 3: find_contacts for every pair of leaves that walk 2 would reach, to the end.
    void contacts_walk(const Collidable& a, const Collidable& b);

    const Store& intersections() const { return store_; }

private:
    Store store_;
};

// Answers from the process-wide table of pair tests indexed by the two primitives' kinds.
class DefaultCollider : public Collider {
public:
    static constexpr float default_tolerance = 1.1920929e-7f;  // 2^-23

    explicit DefaultCollider(float tolerance = default_tolerance) : tolerance_(tolerance) {}

    bool    intersecting(Primitive& a, Primitive& b) override;
    int32_t check_inside(Primitive& a, Primitive& b) override;
    void    find_contacts(Primitive& a, Primitive& b) override;

    float tolerance() const { return tolerance_; }

private:
    float tolerance_;
};

}  // namespace orvel::cls2
