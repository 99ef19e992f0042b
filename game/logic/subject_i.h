// The game core's view of a character: what logic packets and the mission ask of it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/shared_ptr.h"
#include "vyn/binding/importers.h"

namespace orvel::io {
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

class Ai;
class AnimatedI;
class Obj;
class WeaponI;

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
    // What the AI asks.
    virtual bool is_dead() const { return false; }
    virtual void set_debug_text(const char* text) { (void)text; }
    // Holds the AI through the handle and has it adopt this character (Ai::adopt).
    virtual void set_ai(const SharedPtr<Ai>& ai) { (void)ai; }
    virtual void update_ai() {}   // the AI's update, once per tick
    // Freezing takes the body out of the physics world and sets the AI's frozen flag.
    virtual void freeze() {}
    virtual void unfreeze() {}

    // What fight evaluation asks. The target is the current attack target while it lives.
    virtual AnimatedI* animated() { return nullptr; }
    virtual bool       is_enemy(const SubjectI* other) const { return (void)other, false; }
    virtual WeaponI*   weapon() { return nullptr; }
    virtual float      weapon_range(WeaponI* weapon, const SubjectI* target) { return (void)weapon, (void)target, 0.0f; }
    virtual void       set_weapon(WeaponI* weapon) { (void)weapon; }
    virtual bool       enemy_in_range(const SubjectI* other) { return (void)other, false; }
    virtual bool       can_blow(const SubjectI* other) { return (void)other, false; }
    virtual bool       in_shock() const { return false; }
    virtual float      blow_wait() const { return 0.0f; }   // before the next blow, 0 or more
    virtual bool       is_place_free(float x, float z) { return (void)x, (void)z, true; }
    virtual float      life_fraction() const { return 1.0f; }   // life over maximum life
    virtual SubjectI*  target() { return nullptr; }

    // What the command interface asks, by command name.
    virtual int32_t command_level(const std::string& name) { return (void)name, 0; }
    // The command is in the character's list with a level above 0 and enough stamina for it.
    virtual bool    can_use_command(const std::string& name) { return (void)name, false; }
    // 0 without the command or at level 0, 1 when never used, else the elapsed share of its time.
    virtual float   command_readiness(const std::string& name) { return (void)name, 0.0f; }
    virtual bool    ignores_commands() const { return false; }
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
