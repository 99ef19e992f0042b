/*
 * Implements the trial moves on the fight model and their undoing. Each changing operation saves
 * the old value in a restore step, then changes the model; restore() plays the steps back from
 * newest to oldest. Clearing the steps without playing them makes the current state the new
 * starting point. Moves, turns, blows and time touch only the model's records, while a weapon
 * change acts on the real subject. The script functions at the end forward to the methods after a
 * null check.
 */
#include "game/ai/fight_state.h"

#include <cmath>
#include <string>

#include "game/logic/subject_i.h"
#include "game/logic/weapon_i.h"
#include "game/logic/world_i.h"
#include "vyn/binding/context.h"

namespace orvel::ek {

namespace {

// Writes the fields directly, as the other steps do: going through move_to() would push a new step
// during the undo, and the loop in AiFightState::restore() would never end.
class RestorePosition : public RestoreStep {
public:
    RestorePosition(float x, float z) : x_(x), z_(z) {}
    void restore(AiFightState& state) override { state.fighter.x = x_, state.fighter.z = z_; }

private:
    float x_, z_;
};

class RestoreOrientation : public RestoreStep {
public:
    explicit RestoreOrientation(float orientation) : orientation_(orientation) {}
    void restore(AiFightState& state) override { state.fighter.orientation = orientation_; }

private:
    float orientation_;
};

// Keeps an index, not a pointer, because adding to the subjects vector can move its records.
class RestoreLife : public RestoreStep {
public:
    RestoreLife(uint32_t index, float life_change) : index_(index), life_change_(life_change) {}
    void restore(AiFightState& state) override
    {
        if (index_ < state.subjects.size()) state.subjects[index_].life_change = life_change_;
    }

private:
    uint32_t index_;
    float    life_change_;
};

// Puts the weapon back on the real subject, not in a record. The pointer is not owned, so the
// weapon has to outlive the step.
class RestoreWeapon : public RestoreStep {
public:
    explicit RestoreWeapon(WeaponI* weapon) : weapon_(weapon) {}
    void restore(AiFightState& state) override
    {
        if (state.fighter.subject) state.fighter.subject->set_weapon(weapon_);
    }

private:
    WeaponI* weapon_;
};

class RestoreTime : public RestoreStep {
public:
    explicit RestoreTime(float time) : time_(time) {}
    void restore(AiFightState& state) override { state.fighter.time = time_; }

private:
    float time_;
};

bool alive_(const SubjectI* s) { return s && !s->is_removed() && !s->is_dead(); }

float ground_distance_(float x0, float z0, float x1, float z1)
{
    float dx = x1 - x0, dz = z1 - z0;
    return std::sqrt(dx * dx + dz * dz);
}

// Turns a point in the subject's frame into a ground point; the result's y holds the world z.
// Without a body the coordinates pass through unchanged.
math::Vector2<float> world_point_(SubjectI* subject, float x, float z)
{
    AnimatedI* animated = subject ? subject->animated() : nullptr;
    return animated ? animated->to_world_xz(x, z) : math::Vector2<float>(x, z);
}

}  // namespace

// A null subject or one without a body still yields a record, with position and yaw left at 0.
AiFightSubject AiFightSubject::of(SubjectI* subject)
{
    AiFightSubject record;
    record.subject = subject;
    if (AnimatedI* animated = subject ? subject->animated() : nullptr) {
        math::Vector3<float> at = animated->position();
        record.x = at.x;
        record.z = at.z;
        record.orientation = animated->yaw();
    }
    return record;
}

// The steps are dropped, not undone, so a weapon tried through set_weapon() stays on its subject
// unless restore() ran first. Records and steps go together because blow steps refer to records by
// index.
void AiFightState::reset(SubjectI* subject)
{
    subjects.clear();
    steps.clear();
    fighter = AiFightSubject::of(subject);
}

void AiFightState::restore()
{
    // Newest first matters: moving x from 0 to 1 to 2 saves 0, then 1, and undoing in reverse ends
    // at 0, where the other order would end at 1.
    while (!steps.empty()) {
        // This copy keeps the step alive after pop_back() removes it from the list.
        SharedPtr<RestoreStep> step = steps.back();
        steps.pop_back();
        step->restore(*this);
    }
}

void AiFightState::move_to(float x, float z)
{
    push_(new RestorePosition(fighter.x, fighter.z));
    fighter.x = x;
    fighter.z = z;
}

void AiFightState::step_to(float x, float z)
{
    math::Vector2<float> at = world_point_(fighter.subject, x, z);
    move_to(at.x, at.y);
}

// Tests the end point only, not the way there, and changes nothing. The point must be free and at
// least 1.0 from the recorded place of each living character; dead or removed ones do not block.
bool AiFightState::can_step_to(float x, float z)
{
    math::Vector2<float> at = world_point_(fighter.subject, x, z);
    if (fighter.subject && !fighter.subject->is_place_free(at.x, at.y)) return false;
    for (const AiFightSubject& record : subjects) {
        if (alive_(record.subject) && ground_distance_(at.x, at.y, record.x, record.z) < 1.0f) return false;
    }
    return true;
}

void AiFightState::rotate_to(float angle)
{
    push_(new RestoreOrientation(fighter.orientation));
    fighter.orientation = angle;
}

// Turns relative to the current yaw and leaves a single undo step. The sum is not wrapped: 3 plus
// 1 is stored as 4.
void AiFightState::rotate_on(float angle) { rotate_to(fighter.orientation + angle); }

// Blows add up on a record: a = 10 and b = 0.5 take life_change from 0 to -5, and a second one to
// -10. The character's real life is untouched.
void AiFightState::blow(uint32_t index, float a, float b)
{
    // The check comes first because the undo step already reads the record.
    if (index >= subjects.size()) {
        vyn::vyn_err_fnc(("AiFightState::blow(): subject index " + std::to_string(index) + " is not below " +
                          std::to_string(subjects.size()))
                             .c_str());
        return;
    }
    push_(new RestoreLife(index, subjects[index].life_change));
    subjects[index].life_change -= a * b;
}

// The time added here reaches the score as the last term of fight_evaluate().
void AiFightState::increment_time(float dt)
{
    push_(new RestoreTime(fighter.time));
    fighter.time += dt;
}

// Swaps the weapon on the real subject, which is where fight_evaluate() reads it; the swap lasts
// until restore().
void AiFightState::set_weapon(WeaponItemI* item)
{
    if (!item || !fighter.subject) {
        vyn::vyn_err_fnc(item ? "AiFightState::set_weapon(): no fighter" : "AiFightState::set_weapon(): no item");
        return;
    }
    push_(new RestoreWeapon(fighter.subject->weapon()));
    fighter.subject->set_weapon(item->weapon());
}

// The pointer leads into the vector, so a later add() or reset() can invalidate it.
AiFightSubject* AiFightState::subject(uint32_t index)
{
    if (index < subjects.size()) return &subjects[index];
    vyn::vyn_err_fnc(("AiFightState::subject(): subject index " + std::to_string(index) + " is not below " +
                      std::to_string(subjects.size()))
                         .c_str());
    return nullptr;
}

// Goes by the characters' actual state; the hypothetical life_change plays no part.
bool AiFightState::has_live_enemies() const
{
    for (const AiFightSubject& record : subjects) {
        if (alive_(record.subject) && fighter.subject && fighter.subject->is_enemy(record.subject)) return true;
    }
    return false;
}

// Measures from the fighter's tried place to where each enemy stood when its record was made.
float AiFightState::nearest_enemy_distance() const
{
    float nearest = 999999.0f;
    for (const AiFightSubject& record : subjects) {
        if (!alive_(record.subject) || !fighter.subject || !fighter.subject->is_enemy(record.subject)) continue;
        nearest = std::min(nearest, ground_distance_(fighter.x, fighter.z, record.x, record.z));
    }
    return nearest;
}

/*
================
Script functions
================
*/
void store(AiFightState* state) { if (state) state->store(); }
// With a null state the changing functions do nothing, and the queries return 0, null or, for the
// distance, 999999.
void restore(AiFightState* state) { if (state) state->restore(); }
void move_to(AiFightState* state, float x, float z) { if (state) state->move_to(x, z); }
void step_to(AiFightState* state, float x, float z) { if (state) state->step_to(x, z); }
uint32_t can_step_to(AiFightState* state, float x, float z) { return state && state->can_step_to(x, z) ? 0xFFFFFFFFu : 0; }
void rotate_to(AiFightState* state, float angle) { if (state) state->rotate_to(angle); }
void rotate_on(AiFightState* state, float angle) { if (state) state->rotate_on(angle); }
// A negative index becomes a huge unsigned one, -1 turning into 4294967295, so the bounds check in
// blow() refuses it.
void blow(AiFightState* state, int32_t index, float a, float b) { if (state) state->blow(uint32_t(index), a, b); }
void increment_time(AiFightState* state, float dt) { if (state) state->increment_time(dt); }
void set_weapon(AiFightState* state, WeaponItemI* item) { if (state) state->set_weapon(item); }
uint32_t n_subjects(AiFightState* state) { return state ? state->n_subjects() : 0; }
AiFightSubject* subject(AiFightState* state, uint32_t index) { return state ? state->subject(index) : nullptr; }
AiFightSubject* fighter(AiFightState* state) { return state ? &state->fighter : nullptr; }
uint32_t has_live_enemies(AiFightState* state) { return state && state->has_live_enemies() ? 0xFFFFFFFFu : 0; }
float nearest_enemy_distance(AiFightState* state) { return state ? state->nearest_enemy_distance() : 999999.0f; }
SubjectI* subject(AiFightSubject* record) { return record ? record->subject : nullptr; }

}  // namespace orvel::ek
