// The game core's views of world objects and items, as logic packets and importers name them.
// Added by the world classes beside their own bases.
#pragma once

#include "foundation/math/vector.h"
#include "vyn/binding/importers.h"

namespace orvel::io {
class Object;
}

namespace orvel::ek {

class Obj;

class AnimatedI {
public:
    virtual ~AnimatedI() = default;
    virtual Obj* obj() = 0;

    // Position (y up) and yaw, and setting them exactly.
    virtual math::Vector3<float> position() const { return {}; }
    virtual float                yaw() const { return 0.0f; }
    virtual void                 update_position(float x, float y, float z) { (void)x, (void)y, (void)z; }
    virtual void                 update_orientation(float yaw) { (void)yaw; }
    // Places the object at (x, z), its height taken from the landscape.
    virtual void                 set_ground_position(float x, float z) { update_position(x, position().y, z); }
    // The ground point (x, z) of the object's own frame in world coordinates.
    virtual math::Vector2<float> to_world_xz(float x, float z) const { return {x, z}; }
    // The yaw that faces the other object, and the angle between the object's yaw and a yaw.
    virtual float                direction_to(const AnimatedI* other) const { return (void)other, 0.0f; }
    virtual float                orientation_distance(float angle) const { return (void)angle, 0.0f; }
};

class TreasureI {
public:
    virtual ~TreasureI() = default;
    virtual io::Object* object() = 0;
};

class ItemI {
public:
    virtual ~ItemI() = default;
    virtual io::Object* object() = 0;
};

}  // namespace orvel::ek

template <> struct vyn::ScriptTypeName<orvel::ek::AnimatedI*> {
    static constexpr const char* name = "class orvel::ek::Animated *";
};
template <> struct vyn::ScriptTypeName<orvel::ek::TreasureI*> {
    static constexpr const char* name = "class orvel::ek::Treasure *";
};
template <> struct vyn::ScriptTypeName<orvel::ek::ItemI*> {
    static constexpr const char* name = "class orvel::ek::Item *";
};
