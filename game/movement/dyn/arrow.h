// Arrow bodies: dynamic bodies that align with their flight and stick into what they hit
// head-on, and the colliders that decide it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/vitality.h"
#include "game/movement/dyn/colliders.h"
#include "game/movement/dyn/object.h"

namespace orvel::ek::dyn {

class ArrowObject : public DynamicObject {
public:
    int32_t kind() const override { return object_arrow; }
    void    step(float dt) override;

    // Length, mass, alignment time, vertical acceleration.
    virtual void setup(float length, float mass, float alignment_time, float vertical_acceleration);
    void         launch(float speed, float heading, float pitch);

    // Answers 0 to stick, 1 to pass through the body, 2 to bounce off it; other values: nothing.
    using HitCallback = std::function<int32_t(Object& hit, ArrowObject& arrow)>;
    using StickCallback = std::function<void(Object& hit, ArrowObject& arrow)>;
    void set_hit_callback(HitCallback callback) { hit_callback_ = std::move(callback); }
    void set_stick_callback(StickCallback callback) { stick_callback_ = std::move(callback); }

    float length() const { return length_; }
    bool  passes_through(const Object& body) const;

private:
    friend class ArrowStaticCollider;
    friend class ArrowDynamicCollider;
    void stick_into_(Object& hit);
    void pass_through_body_(Object& body);
    bool head_on_(Vec2 normal) const;

    float                    length_ = 0;
    float                    alignment_time_ = 1;
    HitCallback              hit_callback_;
    StickCallback            stick_callback_;
    std::vector<VitalityRef> pass_through_;  // watched: a destroyed body drops out
};

// The arrow first, a static body second.
class ArrowStaticCollider : public ObjectCollider {
public:
    void horizontal_contact(Object& arrow, Object& s, Vec2 point, Vec2 normal) override;
    void vertical_contact(Object& arrow, Object& s, float height, float sign) override;
    void pair(Object&, Object&, int32_t, GeometryDispatcher&) override {}
};

// The arrow first, a dynamic body second.
class ArrowDynamicCollider : public ObjectCollider {
public:
    void horizontal_contact(Object& arrow, Object& d, Vec2 point, Vec2 normal) override;
    void vertical_contact(Object&, Object&, float, float) override {}
    void pair(Object&, Object&, int32_t, GeometryDispatcher&) override {}
};

}  // namespace orvel::ek::dyn
