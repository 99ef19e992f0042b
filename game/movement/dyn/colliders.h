// Geometry colliders (where two shapes touch), object colliders (what a touch does to two
// bodies) and the two dispatcher tables the world looks them up in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/movement/cls2/collider.h"
#include "game/movement/dyn/object.h"

namespace orvel::ek::dyn {

class ObjectCollider;
class GeometryDispatcher;

// The world sets the first body's geometry and the object collider before each use.
class GeometryCollider {
public:
    virtual ~GeometryCollider() = default;
    virtual bool intersects(Geometry& a, Geometry& b);  // false
    virtual void collide(Geometry&, Geometry&) {}

    void set_pair(Geometry* first_geometry, ObjectCollider* object_collider)
    {
        first_geometry_ = first_geometry;
        object_collider_ = object_collider;
    }

protected:
    // Reports a finding of the walk whose first geometry is `walk_first`.
    void report_(Geometry& walk_first, Vec2 point, Vec2 direction);

    Geometry*       first_geometry_ = nullptr;
    ObjectCollider* object_collider_ = nullptr;
};

// Two layered shapes, or an arrow against one. Walk 3 runs between the two collidables; a
// pair of primitive kinds without a contact test, or overlapping boxes, ends the walk, keeping
// the findings made before it (one warning per kind of failure).
class GeometryColliderCls2Layer : public GeometryCollider {
public:
    explicit GeometryColliderCls2Layer(bool arrow = false);
    ~GeometryColliderCls2Layer() override;
    bool intersects(Geometry& a, Geometry& b) override;
    void collide(Geometry& a, Geometry& b) override;

private:
    class Walk_;
    std::unique_ptr<Walk_> walk_;
    bool                   arrow_;
};

class GeometryColliderArrowCls2 : public GeometryColliderCls2Layer {
public:
    GeometryColliderArrowCls2() : GeometryColliderCls2Layer(true) {}
    bool intersects(Geometry&, Geometry&) override { return false; }
};

class GeometryColliderLandscapeCls2 : public GeometryCollider {
public:
    void collide(Geometry& landscape, Geometry& shape) override;
};

class GeometryColliderArrowLandscape : public GeometryCollider {
public:
    void collide(Geometry& landscape, Geometry& arrow) override;
};

// Two geometries of kind 0; none exist.
class GeometryColliderCircleLayer : public GeometryCollider {};

class ObjectCollider {
public:
    virtual ~ObjectCollider() = default;
    virtual void horizontal_contact(Object& first, Object& second, Vec2 point, Vec2 normal) = 0;
    virtual void vertical_contact(Object& first, Object& second, float height, float sign) = 0;
    // mode 3: the boxes overlap in height; 2: in plan only.
    virtual void pair(Object& first, Object& second, int32_t mode, GeometryDispatcher& dispatcher) = 0;

    void    set_bodies(Object* first, Object* second)
    {
        first_ = first;
        second_ = second;
    }
    Object* first() const { return first_; }
    Object* second() const { return second_; }

protected:
    Object* first_ = nullptr;
    Object* second_ = nullptr;
};

class StaticObjectCollider : public ObjectCollider {
public:
    void horizontal_contact(Object& s, Object& d, Vec2 point, Vec2 normal) override;
    void vertical_contact(Object& s, Object& d, float height, float sign) override;
    void pair(Object& s, Object& d, int32_t mode, GeometryDispatcher& dispatcher) override;
};

class DynamicObjectCollider : public ObjectCollider {
public:
    void horizontal_contact(Object& a, Object& b, Vec2 point, Vec2 normal) override;
    void vertical_contact(Object&, Object&, float, float) override {}
    void pair(Object&, Object&, int32_t, GeometryDispatcher&) override {}
};

// A square table of owned colliders indexed by the kinds of the first and the second.
template <class Collider>
class DualDispatcher {
public:
    explicit DualDispatcher(int32_t size) : size_(size), table_(size_t(size) * size) {}
    Collider* lookup(int32_t a, int32_t b) const
    {
        if (a < 0 || b < 0 || a >= size_ || b >= size_) return nullptr;
        return table_[size_t(a) * size_ + b].get();
    }

protected:
    void set_(int32_t a, int32_t b, Collider* collider) { table_[size_t(a) * size_ + b].reset(collider); }

private:
    int32_t                                size_;
    std::vector<std::unique_ptr<Collider>> table_;
};

class GeometryDispatcher : public DualDispatcher<GeometryCollider> {
public:
    using DualDispatcher::DualDispatcher;
};

class StdGeometryColliderDispatcher : public GeometryDispatcher {
public:
    StdGeometryColliderDispatcher();
};

class StdObjectColliderDispatcher : public DualDispatcher<ObjectCollider> {
public:
    StdObjectColliderDispatcher();
};

}  // namespace orvel::ek::dyn
