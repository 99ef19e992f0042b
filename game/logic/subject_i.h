// The game core's view of a character: what logic packets and the mission ask of it.
#pragma once

#include <cstdint>

#include "vyn/binding/importers.h"

namespace orvel::ek {

class Obj;

// Added by the character classes beside their own bases.
class SubjectI {
public:
    virtual ~SubjectI() = default;
    virtual int32_t player_id() const = 0;
    virtual Obj*    obj() = 0;   // the character's level-object part
};

}  // namespace orvel::ek

template <> struct vyn::ScriptTypeName<orvel::ek::SubjectI*> {
    static constexpr const char* name = "class orvel::ek::Subject *";
};
template <> struct vyn::ScriptTypeName<const orvel::ek::SubjectI*> {
    static constexpr const char* name = "class orvel::ek::Subject const *";
};
