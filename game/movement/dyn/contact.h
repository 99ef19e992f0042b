// Contacts: binds that part two bodies with one impulse when the world runs them.
#pragma once

#include <cstdint>

#include "game/movement/dyn/object.h"

namespace orvel::ek::dyn {

// Lives until one of its bodies is marked moved.
class Contact : public Bind {
public:
    bool obsolete() override { return true; }

protected:
    // After a velocity change of the body: the contact (alone among the body's binds) runs
    // again at the body's next classification, and the body is woken unless this contact woke
    // it 99 times this step.
    void wake_(DynamicObject& body);

private:
    int32_t wake_step_ = 0;
    int32_t wake_count_ = 0;
};

class HorzContact : public Contact {
public:
    HorzContact(Vec2 point, Vec2 normal) : point_(point), normal_(normal) {}

protected:
    Vec2 point_;
    Vec2 normal_;  // unit, from the first body towards the second
};

// A static body first, a dynamic one second.
class StaticHorzContact : public HorzContact {
public:
    using HorzContact::HorzContact;
    void run(float dt) override;
};

class DynamicHorzContact : public HorzContact {
public:
    using HorzContact::HorzContact;
    void run(float dt) override;
};

class VertContact : public Contact {
public:
    VertContact(float height, float sign) : height_(height), sign_(sign) {}

protected:
    float height_;
    float sign_;
};

// A static body first, a dynamic one second.
class StaticVertContact : public VertContact {
public:
    using VertContact::VertContact;
    void run(float dt) override;
};

}  // namespace orvel::ek::dyn
