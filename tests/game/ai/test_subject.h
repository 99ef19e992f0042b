// A character for the AI tests: a level object with the subject and animated seams, every answer
// a field the test sets. Positions are on the ground plane; yaw 0 faces +z, turning towards +x.
#pragma once

#include <cmath>
#include <string>

#include "game/ai/ai.h"
#include "game/logic/obj.h"
#include "game/logic/subject_i.h"
#include "game/logic/weapon_i.h"
#include "game/logic/world_i.h"

namespace orvel::ek::test {

// One object plays both the weapon and the item that holds it, so weapon() returns this. The two
// bounds come back as given; nothing checks that low is not above high.
class TestWeapon : public WeaponI, public WeaponItemI {
public:
    TestWeapon(int32_t low, int32_t high) : low_(low), high_(high) {}
    int32_t  min_damage() const override { return low_; }
    int32_t  max_damage() const override { return high_; }
    WeaponI* weapon() override { return this; }

private:
    int32_t low_, high_;
};

// The same object answers as level object, subject and animated, so obj() and animated() return
// this. The fields are public, and a test may change them between two AI updates to steer the next
// answers.
class TestSubject : public Obj, public SubjectI, public AnimatedI {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestSubject")

    TestSubject() = default;
    explicit TestSubject(int32_t team) : team(team) {}

    Obj*    obj() override { return this; }
    int32_t player_id() const override { return team; }
    bool    is_removed() const override { return removed; }
    bool    is_dead() const override { return dead; }
    void    set_debug_text(const char* text) override { debug_text = text; }
    // The handle is stored before adopt runs, and adopt gets both this subject and the shared
    // handle. An empty handle just clears the field; update_ai, freeze and unfreeze then do
    // nothing.
    void    set_ai(const SharedPtr<Ai>& held) override
    {
        ai = held;
        if (ai) ai->adopt(this, ai);
    }
    void update_ai() override
    {
        if (ai) ai->update();
    }
    void freeze() override
    {
        if (ai) ai->set_frozen(true);
    }
    void unfreeze() override
    {
        if (ai) ai->set_frozen(false);
    }

    AnimatedI* animated() override { return this; }
    // The team number doubles as the player id, so subjects with equal numbers are not enemies: 0
    // against 1 is true, 0 against 0 is false. A null subject is no enemy.
    bool       is_enemy(const SubjectI* other) const override { return other && other->player_id() != team; }
    WeaponI*   weapon() override { return in_hand; }
    // Without a weapon the range is 0; with one it is the range field, whichever weapon or subject
    // is passed.
    float      weapon_range(WeaponI* w, const SubjectI*) override { return w ? range : 0.0f; }
    void       set_weapon(WeaponI* w) override { in_hand = w; }
    bool       enemy_in_range(const SubjectI*) override { return reaches; }
    bool       can_blow(const SubjectI*) override { return blows; }
    bool       in_shock() const override { return shocked; }
    float      blow_wait() const override { return wait; }
    bool       is_place_free(float, float) override { return place_free; }
    int32_t    life() const override { return life_points; }
    float      life_fraction() const override { return fraction; }
    SubjectI*  target() override { return aim; }

    // "run" is the one command this subject knows: level 3, usable, readiness 0.25. Other names
    // get 0 or false from these three methods.
    int32_t command_level(const std::string& name) override { return name == "run" ? 3 : 0; }
    bool    can_use_command(const std::string& name) override { return name == "run"; }
    float   command_readiness(const std::string& name) override { return name == "run" ? 0.25f : 0.0f; }
    bool    ignores_commands() const override { return ignoring; }

    math::Vector3<float> position() const override { return at; }
    float                yaw() const override { return heading; }
    void                 update_position(float x, float y, float z) override { at = {x, y, z}; }
    void                 update_orientation(float angle) override { heading = angle; }
    // The height becomes 0.25 whatever it was before, while update_position takes it from the
    // caller.
    void                 set_ground_position(float x, float z) override { at = {x, 0.25f, z}; }
    math::Vector2<float> to_world_xz(float x, float z) const override
    {
        // The local offset is turned by the heading, then added to the position. From x 10, z 5,
        // the offset (1, 2) gives (11, 7) at heading 0 and about (12, 4) at a quarter turn.
        float s = std::sin(heading), c = std::cos(heading);
        return {at.x + x * c + z * s, at.z - x * s + z * c};
    }
    float direction_to(const AnimatedI* other) const override
    {
        math::Vector3<float> to = other->position();
        // x goes first into atan2 to match the yaw convention: a target straight along +z gives 0,
        // one along +x gives half of pi. The other subject must not be null.
        return std::atan2(to.x - at.x, to.z - at.z);
    }
    float orientation_distance(float angle) const override { return std::fabs(angle - heading); }

    int32_t              team = 0;
    bool                 removed = false, dead = false, reaches = false, blows = false, shocked = false;
    bool                 place_free = true, ignoring = false;
    float                range = 2.0f, wait = 0.0f, fraction = 1.0f;
    int32_t              life_points = 10;
    // Weapon and target are borrowed: the test must keep them alive while the subject can still
    // hand them out.
    WeaponI*             in_hand = nullptr;
    SubjectI*            aim = nullptr;
    // The starting text is not empty, so a test can tell an empty debug text from one that was not
    // set.
    std::string          debug_text = "(none)";
    SharedPtr<Ai>        ai;
    math::Vector3<float> at;
    float                heading = 0.0f;
};

}  // namespace orvel::ek::test
