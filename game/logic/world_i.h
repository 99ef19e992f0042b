// The game core's views of world objects and items, as logic packets and importers name them.
// Added by the world classes beside their own bases.
#pragma once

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
