// Bodies and shapes for the physics tests.
#pragma once

#include <vector>

#include "game/movement/dyn/arrow.h"
#include "game/movement/dyn/event.h"
#include "game/movement/dyn/geometry.h"
#include "game/movement/dyn/world.h"

namespace orvel::test {

using namespace ek::dyn;

// A layered shape of one top-level circle.
inline GeometryCls2Layer* circle_shape(float radius, float height = 1.0f)
{
    auto* shape = new GeometryCls2Layer;
    shape->add_circle(cls2::Circle{0, 0, radius});
    shape->set_height(height);
    shape->update_bounds(false);
    return shape;
}

// A dynamic body that moves only when asked: thresholds keep small motions accumulating.
template <class Body = DynamicObject>
Body* still_body(World& world, Geometry* shape, Vec2 at, float z = 0)
{
    auto* body = new Body;
    body->set_geometry(shape);
    body->horizontal_threshold = body->vertical_threshold = 1;
    body->yaw_threshold = body->pitch_threshold = 1;
    body->set_position(at, z, 0, 0);
    world.add(*body);
    return body;
}

// A static wall: a tube from a to b under a box, standing from -5 to 5.
inline StaticObject* tube_wall(World& world, Vec2 a, Vec2 b, float radius)
{
    auto* shape = new GeometryCls2Layer;
    auto* top = shape->add_box(cls2::Box({0, 0}, {0, 0}));
    shape->add_tube(top, cls2::Tube::from_ends(a, b, radius));
    shape->set_height(10);
    shape->update_bounds(false);
    auto* wall = new StaticObject;
    wall->set_geometry(shape);
    wall->set_position({0, 0}, -5, 0, 0);
    world.add(*wall);
    return wall;
}

template <class T>
std::vector<T*> events_of(const World& world)
{
    std::vector<T*> found;
    for (const auto& event : world.events())
        if (auto* e = dynamic_cast<T*>(event.get())) found.push_back(e);
    return found;
}

}  // namespace orvel::test
