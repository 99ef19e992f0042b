// The score of a fight model: eight terms, weighted.
#include <algorithm>
#include <cmath>

#include "foundation/math/random.h"
#include "foundation/time/profiler.h"
#include "game/ai/fight_state.h"
#include "game/logic/subject_i.h"
#include "game/logic/weapon_i.h"
#include "game/logic/world_i.h"
#include "vyn/binding/context.h"

namespace orvel::ek {

namespace {

bool alive_(const SubjectI* s) { return s && !s->is_removed() && !s->is_dead(); }

float ground_distance_(float x0, float z0, float x1, float z1)
{
    float dx = x1 - x0, dz = z1 - z0;
    return std::sqrt(dx * dx + dz * dz);
}

// The share of a blow's reach at the distance d of the range r.
float opportunity_(float d, float r)
{
    // With r = 10, d = 2.5 gives 0.2, d = 6 gives 0.5 and d = 9 gives 0.25; the value peaks
    // between half and three quarters of the range.
    if (d > 0.75f * r) return 0.225f * r / d;
    if (d >= 0.5f * r) return 0.5f;
    return 0.1f + 0.2f * d / (0.5f * r);
}

}  // namespace

// Stands the real body at the fighter's tried place, sums the terms over the records, then puts
// the body back. A return added between those two moves would leave the body displaced. Eight
// floats are read from w, and only a null pointer is refused.
float fight_evaluate(AiFightState& state, const float* w)
{
    ProfileBlock scope("fight_evaluate");
    if (!w) {
        vyn::vyn_err_fnc("fight_evaluate(): no weights");
        return 0.0f;
    }
    AiFightSubject& me = state.fighter;
    SubjectI*       subject = me.subject;
    if (!subject) return 0.0f;
    AnimatedI* body = subject->animated();
    math::Vector3<float> position;
    float                yaw = 0.0f;
    if (body) {
        // The real position and yaw must be read before the body is moved, since they are what the
        // end of the function puts back.
        position = body->position();
        yaw = body->yaw();
        me.start_x = position.x;
        me.start_z = position.z;
        body->update_orientation(me.orientation);
        body->set_ground_position(me.x, me.z);
    }

    SubjectI* target = subject->target();
    // A dead or removed target loses its extra weight in the terms below.
    if (!alive_(target)) target = nullptr;
    WeaponI* weapon = subject->weapon();

    float t1 = 0, t2 = 0, t3 = 0, t4 = 0, t6 = 0, t7 = 0;
    for (const AiFightSubject& record : state.subjects) {
        SubjectI* other = record.subject;
        if (!other) continue;
        const bool  mine = subject->is_enemy(other);     // the fighter regards it as an enemy
        const bool  theirs = other->is_enemy(subject);   // it regards the fighter as one
        const bool  alive = alive_(other);
        const float factor = other == target ? 10.0f : 1.0f;
        const float d = ground_distance_(me.x, me.z, record.x, record.z);

        // Hypothetical damage counts tenfold on the target: a change of -5 adds 50 there and 5 on
        // another enemy.
        if (mine && record.life_change < 0) t1 += std::fabs(record.life_change) * factor;

        if (weapon && alive && mine) {
            // A life fraction or a range of 0 would divide by zero: such a record adds nothing.
            float life = other->life_fraction();
            float r = subject->weapon_range(weapon, other);
            if (life != 0.0f && r != 0.0f) {
                float f = opportunity_(d, r);
                AnimatedI* other_body = other->animated();
                if (body && other_body && body->orientation_distance(body->direction_to(other_body)) < 0.31415927f)
                    f += 0.7f;
                // Dividing by the life fraction favours weakened enemies: f = 0.5 at a quarter of
                // life gives 2, or 4 for the target. Only the best enemy counts, not the sum.
                float q = f / life;
                if (other == target) q *= 2.0f;
                t2 = std::max(t2, q);
            }
        }

        if (alive && theirs && other->enemy_in_range(subject)) {
            float r = other->weapon_range(other->weapon(), subject);
            // Standing further out in an enemy's range scores more: distance 3 in a range of 10
            // adds 0.3.
            if (r != 0.0f) t3 += d / r;
        }

        // The comparison is strict: 20 life with a change of -25 counts as a kill, with -20 it
        // does not.
        if (theirs && (other->is_removed() || other->is_dead() || float(other->life()) + record.life_change < 0.0f))
            t4 += 1.0f;

        // Takes the best average damage: a weapon of 4 to 8 gives 6, or 60 against the target.
        if (weapon && alive && mine && subject->can_blow(other) && !other->in_shock())
            t6 = std::max(t6, float(weapon->min_damage() + weapon->max_damage()) * 0.5f * factor);
    }
    // A random term: the same state can score differently on each call unless w[4] is 0.
    const float t5 = float(math::rand()) * 3.0518509e-05f;
    // While the subject waits to blow, moving away from its actual position earns the distance
    // moved, up to 0.5.
    if (subject->blow_wait() > 0.0f) t7 = std::min(0.5f, ground_distance_(me.x, me.z, me.start_x, me.start_z));
    const float t8 = me.time;

    if (body) {
        body->update_orientation(yaw);
        body->update_position(position.x, position.y, position.z);
    }
    return w[0] * t1 + w[1] * t2 + w[2] * t3 + w[3] * t4 + w[4] * t5 + w[5] * t6 + w[6] * t7 + w[7] * t8;
}

}  // namespace orvel::ek
