// Physics bodies: static and dynamic bodies, and the binds (contacts) that join two of them.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"
#include "game/movement/dyn/geometry.h"
#include "game/movement/dyn/links.h"
#include "game/movement/dyn/object_properties.h"
#include "game/movement/dyn/ranger.h"

namespace orvel::ek::dyn {

class Object;
class World;

// A link between two bodies, entered in the bind list of each. The destructor unlinks both.
class Bind {
public:
    Bind() : first_entry_(this), second_entry_(this) {}
    virtual ~Bind() = default;
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;

    // Asked when a body is marked moved: an obsolete bind is destroyed.
    virtual bool obsolete() { return true; }
    virtual void run(float dt) = 0;

    // The entry of this bind in the body's list (the first body's when both are the same).
    ListNode& entry_of(const Object* body);
    Object*   first() const { return first_; }
    Object*   second() const { return second_; }

private:
    friend class Object;
    ListNode first_entry_, second_entry_;
    Object*  first_ = nullptr;
    Object*  second_ = nullptr;
};

enum ObjectKind : int32_t { object_static = 0, object_dynamic = 1, object_arrow = 2 };

// A body of the world. The ground plane is (x, y), z is height. While in a world, the body is
// in exactly one of its sets (see World) and, once re-indexed with a geometry whose bounds are
// finite, entered in exactly one level.
class Object : public VitalityInformer {
public:
    virtual int32_t kind() const = 0;
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Takes ownership; the previous geometry is deleted.
    virtual void              set_geometry(Geometry* geometry);
    virtual cls2::Collidable* collidable();
    virtual void              step(float dt) = 0;
    virtual void              on_geometry_changed() {}
    virtual void              on_reindexed() {}

    void set_position(Vec2 xy, float z, float heading, float pitch);
    void mark_moved();
    void set_inactive(bool inactive);
    void attach_bind(Bind& bind);  // pending
    void drop_binds();
    void remove_from_world();

    float   x() const { return x_; }
    float   y() const { return y_; }
    float   z() const { return z_; }
    Vec2    position() const { return {x_, y_}; }
    float   heading() const { return heading_; }
    float   pitch() const { return pitch_; }
    float   radius() const;
    int32_t collide_group() const { return collide_group_; }
    void    set_collide_group(int32_t group) { collide_group_ = group & 31; }
    bool    in_world() const { return in_world_; }
    World*  world() const { return world_; }
    bool    woken() const { return woken_; }
    bool    inactive() const { return inactive_; }
    bool    moved() const { return moved_; }
    Geometry* geometry() const { return geometry_.get(); }
    bool    indexed() const { return level_ != nullptr; }

    const SharedPtr<ObjectProperties>& properties() const { return properties_; }
    void set_properties(const SharedPtr<ObjectProperties>& properties) { properties_ = properties; }

    // Makes every bind pending (it runs at the body's next classification).
    void make_binds_pending();
    // Moves one bind's entry to the pending part.
    void make_pending(Bind& bind);

protected:
    Object();

    float x_ = 0, y_ = 0, z_ = 0;
    float heading_ = 0, pitch_ = 0;
    bool  woken_ = false;
    bool  inactive_ = false;
    bool  moved_ = false;

private:
    friend class World;
    friend class Ranger;
    void detach_();
    void leave_level_();
    void run_pending_binds_(float dt);

    int32_t                     collide_group_ = 0;
    bool                        in_world_ = false;
    SharedPtr<ObjectProperties> properties_;
    std::unique_ptr<Geometry>   geometry_;
    World*                      world_ = nullptr;
    ListNode                    world_entry_{this};
    Ranger*                     level_ = nullptr;
    Ranger::Iterator            level_entry_;
    ListNode                    pending_;  // pending binds run from here up to done_
    ListNode                    done_;
    ListNode                    run_marker_;  // in the bind list only while binds run
};

class StaticObject : public Object {
public:
    StaticObject() { inactive_ = true; }
    int32_t kind() const override { return object_static; }
    void    step(float) override {}

    float elasticity() const { return elasticity_; }
    void  set_elasticity(float elasticity) { elasticity_ = elasticity; }

private:
    float elasticity_ = 0.3f;
};

// Every velocity setter wakes the body when the value changes.
class DynamicObject : public StaticObject {
public:
    DynamicObject() { inactive_ = false; }
    int32_t kind() const override { return object_dynamic; }
    void    step(float dt) override;
    void    on_geometry_changed() override;
    void    on_reindexed() override;

    virtual void apply_displacement(float dt);
    virtual void integrate_rotation(float dt);
    virtual void integrate_velocity(float dt);

    void wake();
    // Sends the body to classification leaving its binds as they are (a contact's wake); false
    // when it is outside a world, moved or already woken.
    bool wake_alone();
    void move_to(float time, Vec2 xy, float z);

    using VerticalCallback = std::function<void(Object& other)>;
    using HorizontalCallback = std::function<void(Vec2 point, Vec2 impulse, Object& other)>;
    VerticalCallback   vertical_contact_callback;
    HorizontalCallback horizontal_contact_callback;

    // Velocities.
    float velocity_x() const { return velocity_[0]; }
    float velocity_y() const { return velocity_[1]; }
    float velocity_z() const { return velocity_[2]; }
    Vec2  velocity_2d() const { return {velocity_[0], velocity_[1]}; }
    float yaw_velocity() const { return yaw_velocity_; }
    float pitch_velocity() const { return pitch_velocity_; }
    // Each returns whether the value changed (and woke the body).
    bool  set_velocity_x(float v) { return set_(velocity_[0], v); }
    bool  set_velocity_y(float v) { return set_(velocity_[1], v); }
    bool  set_velocity_z(float v) { return set_(velocity_[2], v); }
    bool  set_yaw_velocity(float v) { return set_(yaw_velocity_, v); }
    bool  set_pitch_velocity(float v) { return set_(pitch_velocity_, v); }
    // For contacts, which wake the body themselves (a counted wake): no wake here; true when
    // a value changed.
    bool  change_velocity_2d(float vx, float vy, float yaw_velocity);
    bool  change_velocity_z(float vz);
    void  set_velocity(float vx, float vy, float vz)
    {
        set_velocity_x(vx);
        set_velocity_y(vy);
        set_velocity_z(vz);
    }

    float mass = 1.0f, yaw_inertia = 1.0f, pitch_inertia = 1.0f;
    float acceleration_x = 0, acceleration_y = 0, vertical_acceleration = 0;
    float yaw_acceleration = 0, pitch_acceleration = 0;
    float horizontal_damping = 0, vertical_damping = 0, yaw_damping = 0, pitch_damping = 0;
    float horizontal_threshold = 0, vertical_threshold = 0, yaw_threshold = 0, pitch_threshold = 0;
    float ground_height = -std::numeric_limits<float>::infinity();
    bool  on_ground = true;
    float displacement_delay = 0, rotation_delay = 0;

    float cached_radius() const { return radius_; }

private:
    bool set_(float& field, float value);

    float displacement_[3] = {0, 0, 0};
    float yaw_accumulator_ = 0, pitch_accumulator_ = 0;
    float radius_ = 0;
    float velocity_[3] = {0, 0, 0};
    float yaw_velocity_ = 0, pitch_velocity_ = 0;
};

}  // namespace orvel::ek::dyn
