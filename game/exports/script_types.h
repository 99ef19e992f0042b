// The native type names under which the game's classes and enumerations are declared to
// scripts. ScriptClass<T> names a class as declared ("class orvel::ek::Game", 140) and states the size
// scripts are told (see declared_size in adapters.h); the class's pointers name it as a parameter
// or result.
#pragma once

#include <cstdint>

#include "game/logic/mission_states.h"
#include "vyn/binding/importers.h"

namespace orvel::io {
class Object;
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

template <class T>
struct ScriptClass;

}  // namespace orvel::ek

#define ORVEL_SCRIPT_CLASS(Type, text, bytes)                                                           \
    template <> struct orvel::ek::ScriptClass<Type> {                                                    \
        static constexpr const char*   name = text;                                                      \
        static constexpr std::uint32_t size = bytes;                                                     \
    };                                                                                                   \
    template <> struct vyn::ScriptTypeName<Type*> { static constexpr const char* name = text " *"; };    \
    template <> struct vyn::ScriptTypeName<const Type*> { static constexpr const char* name = text " const *"; };

namespace orvel::ek {
class Game;
class Obj;
class Packet;
class Script;
class LevelDynamicDataI;
}  // namespace orvel::ek

ORVEL_SCRIPT_CLASS(orvel::io::Object, "class orvel::io::Object", 4)
ORVEL_SCRIPT_CLASS(orvel::io::OStream, "class orvel::io::OStream", 44)
ORVEL_SCRIPT_CLASS(orvel::io::IStream, "class orvel::io::IStream", 56)
ORVEL_SCRIPT_CLASS(orvel::ek::Game, "class orvel::ek::Game", 140)
ORVEL_SCRIPT_CLASS(orvel::ek::Obj, "class orvel::ek::Obj", 36)
ORVEL_SCRIPT_CLASS(orvel::ek::Packet, "class orvel::ek::Packet", 4)
ORVEL_SCRIPT_CLASS(orvel::ek::Script, "class orvel::ek::Script", 56)
ORVEL_SCRIPT_CLASS(orvel::ek::LevelDynamicDataI, "class orvel::ek::LevelDynamicDataI", 4)

template <> struct vyn::ScriptTypeName<orvel::ek::InventoryMode> {
    static constexpr const char* name = "enum orvel::ek::InventoryMode";
};
