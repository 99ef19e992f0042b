// Notices posted during a step; read from the world's event list until the next step.
#pragma once

#include <cstdint>

#include "foundation/core/vitality.h"
#include "game/movement/dyn/object.h"

namespace orvel::ek::dyn {

enum EventKind : int32_t { event_collide = 0, event_stick_in = 1 };

// Watches its bodies without keeping them alive: a destroyed body answers none.
class Event {
public:
    virtual int32_t kind() const = 0;
    virtual ~Event() = default;
    virtual int32_t body_count() const { return 2; }
    virtual Object* body(int32_t index) const = 0;
};

class Event2 : public Event {
public:
    Event2(Object& first, Object& second) : first_(&first), second_(&second) {}
    Object* body(int32_t index) const override
    {
        return index == 0 ? first_.get<Object>() : index == 1 ? second_.get<Object>() : nullptr;
    }

private:
    VitalityRef first_, second_;
};

class EventCollide : public Event2 {
public:
    EventCollide(Object& first, Object& second, Vec2 point, Vec2 normal)
        : Event2(first, second), point(point), normal(normal) {}
    int32_t kind() const override { return event_collide; }

    Vec2 point;
    Vec2 normal;
};

// The first body is the one hit, the second the arrow.
class EventStickIn : public Event2 {
public:
    EventStickIn(Object& hit, Object& arrow, float x, float y, float z, float heading, float pitch)
        : Event2(hit, arrow), x(x), y(y), z(z), heading(heading), pitch(pitch) {}
    int32_t kind() const override { return event_stick_in; }

    float x, y, z, heading, pitch;
};

}  // namespace orvel::ek::dyn
