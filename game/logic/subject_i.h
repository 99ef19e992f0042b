// The game core's view of a character: what logic packets and the mission ask of it.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "vyn/binding/importers.h"

namespace orvel::io {
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

class Obj;

// Added by the character classes beside their own bases.
class SubjectI {
public:
    virtual ~SubjectI() = default;
    virtual int32_t player_id() const = 0;
    virtual Obj*    obj() = 0;   // the character's level-object part

    // What the campaign asks of a character; the defaults stand for a character with none of it.
    virtual bool    is_hero() const { return false; }   // carries the tag "hero"
    virtual int32_t level() const { return 0; }
    virtual int32_t life() const { return 0; }          // life points, rounded
    virtual void    set_life(int32_t) {}
    virtual bool    is_removed() const { return false; } // its private state is gone
    // The compact campaign form: what a character keeps between levels. A stream failure
    // raises under the stream's exception mask.
    virtual void save_campaign(io::OStream&) {}
    virtual void load_campaign(io::IStream&) {}
};

// A character handle as the campaign keeps it: the level-object part, which is a SubjectI.
using SubjectRef = SharedPtr<Obj>;

// The character of a handle, or none (also for an object that is no character).
SubjectI* subject_of(const SubjectRef& handle);
// A new, empty character from the factory of "class orvel::ek::Subject"; "Factory<...> not
// found" without one, and the same when it makes no character.
SubjectRef new_subject();

}  // namespace orvel::ek

template <> struct vyn::ScriptTypeName<orvel::ek::SubjectI*> {
    static constexpr const char* name = "class orvel::ek::Subject *";
};
template <> struct vyn::ScriptTypeName<const orvel::ek::SubjectI*> {
    static constexpr const char* name = "class orvel::ek::Subject const *";
};
