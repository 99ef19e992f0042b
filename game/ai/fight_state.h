// A small model of the fight around a character: AI scripts try moves in it, score the outcome
// with fight_evaluate and take the moves back with "restore".
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "foundation/core/shared_ptr.h"

namespace orvel::ek {

class AiFightState;
class SubjectI;
class WeaponI;
class WeaponItemI;

// One character of the model. Scripts read it by offset: the layout is fixed.
struct AiFightSubject {
    SubjectI* subject = nullptr;
    float     life_change = 0.0f;   // hypothetical; blows make it negative
    float     time = 0.0f;          // hypothetical elapsed time (the fighter's record only)
    float     x = 0.0f;             // ground position: the fighter's hypothetical one, else as made
    float     z = 0.0f;
    float     start_x = 0.0f;       // the fighter's actual position at the last evaluation
    float     start_z = 0.0f;
    float     orientation = 0.0f;   // yaw: the fighter's hypothetical one, else as made

    // A record of the character as it stands: no life change, no time, its position and yaw.
    static AiFightSubject of(SubjectI* subject);
};
static_assert(sizeof(AiFightSubject) == 32);
static_assert(offsetof(AiFightSubject, life_change) == 4 && offsetof(AiFightSubject, orientation) == 28);

// One undo step: holds the value its change replaced.
class RestoreStep {
public:
    virtual ~RestoreStep() = default;
    virtual void restore(AiFightState& state) = 0;
};

// Every changing operation first appends the step that undoes it. Bad indexes and a missing item
// are refused: nothing changes, and the error is recorded for the script call to throw.
class AiFightState {
public:
    AiFightSubject                    fighter;    // first: scripts reach it at offset 0
    std::vector<AiFightSubject>       subjects;   // the other characters, in the order added
    std::list<SharedPtr<RestoreStep>> steps;      // oldest first

    // Rebuilds the model: the fighter afresh from the subject, no records, no steps.
    void reset(SubjectI* subject);
    void add(SubjectI* subject) { subjects.push_back(AiFightSubject::of(subject)); }

    void store() { steps.clear(); }
    void restore();
    void move_to(float x, float z);
    void step_to(float x, float z);   // (x, z) in the subject's own frame
    bool can_step_to(float x, float z);
    void rotate_to(float angle);
    void rotate_on(float angle);
    void blow(uint32_t index, float a, float b);
    void increment_time(float dt);
    void set_weapon(WeaponItemI* item);
    uint32_t        n_subjects() const { return uint32_t(subjects.size()); }
    AiFightSubject* subject(uint32_t index);   // none for a bad index
    bool  has_live_enemies() const;
    float nearest_enemy_distance() const;   // 999999 without a living enemy

private:
    void push_(RestoreStep* step) { steps.push_back(SharedPtr<RestoreStep>(step)); }
};

// The weighted score of the model (eight weights). The subject stands at the fighter's
// hypothetical place and yaw only while the terms are computed, and exactly where it stood after.
float fight_evaluate(AiFightState& state, const float* weights);

// Script functions (truth values: all bits set for true, 0 for false).
void            store(AiFightState* state);
void            restore(AiFightState* state);
void            move_to(AiFightState* state, float x, float z);
void            step_to(AiFightState* state, float x, float z);
uint32_t        can_step_to(AiFightState* state, float x, float z);
void            rotate_to(AiFightState* state, float angle);
void            rotate_on(AiFightState* state, float angle);
void            blow(AiFightState* state, int32_t index, float a, float b);
void            increment_time(AiFightState* state, float dt);
void            set_weapon(AiFightState* state, WeaponItemI* item);
uint32_t        n_subjects(AiFightState* state);
AiFightSubject* subject(AiFightState* state, uint32_t index);
AiFightSubject* fighter(AiFightState* state);
uint32_t        has_live_enemies(AiFightState* state);
float           nearest_enemy_distance(AiFightState* state);
SubjectI*       subject(AiFightSubject* record);

}  // namespace orvel::ek
