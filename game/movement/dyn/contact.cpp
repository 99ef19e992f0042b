// Contacts.
#include "game/movement/dyn/contact.h"

#include <algorithm>

#include "game/movement/dyn/world.h"

namespace orvel::ek::dyn {

namespace {
// Kept above the 0.01 threshold that the horizontal contacts test, so a pair just pushed apart
// does not count as closing again at once.
constexpr float parting_speed = 0.02f;
constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
}  // namespace

// ---- Contact::wake_ ----
// Only this contact becomes pending again: the body's other binds, done in this classification,
// run again only when something else wakes them.
void Contact::wake_(DynamicObject& body)
{
    if (body.inactive()) return;
    body.make_pending(*this);
    if (body.woken() || !body.world()) return;
    int32_t step = body.world()->step_count();
    // The count belongs to this contact and one world step. In a DynamicHorzContact both bodies
    // draw on the same count.
    if (step != wake_step_) {
        wake_step_ = step;
        wake_count_ = 0;
    }
    // Allows 99 wakes per step, so contacts that keep undoing each other's result cannot keep a
    // step running for ever.
    if (++wake_count_ < 100) body.wake_alone();
}

// ---- StaticHorzContact::run ----
void StaticHorzContact::run(float)
{
    auto& s = static_cast<StaticObject&>(*first());
    auto& d = static_cast<DynamicObject&>(*second());
    Vec2  r = point_ - d.position();
    float k = cross(r, normal_);
    // The speed of the body's contact point along the normal, spin included; a negative value
    // means it is moving into the static body, which is taken as motionless.
    float g = dot(d.velocity_2d(), normal_) + k * d.yaw_velocity();
    if (!(g < 0.01f)) return;
    // Elasticities of 0.5 and 0.4 turn an approach of -5 into a rebound of 1. An approach of -0.05
    // would give only 0.01, so it is raised to 0.02.
    float target = std::max(-(s.elasticity() * d.elasticity() * g), parting_speed);
    // The impulse that brings g exactly to the target: with k = 0, mass 2, g = -5 and target 1, j
    // is 6 / 0.5 = 12, which changes the speed by 6.
    float j = (target - g) / (1 / d.mass + k * k / d.yaw_inertia);
    if (d.change_velocity_2d(d.velocity_x() + j * normal_.x / d.mass, d.velocity_y() + j * normal_.y / d.mass,
                             d.yaw_velocity() + k * j / d.yaw_inertia))
        wake_(d);
}

// ---- DynamicHorzContact::run ----
void DynamicHorzContact::run(float)
{
    auto& a = static_cast<DynamicObject&>(*first());
    auto& b = static_cast<DynamicObject&>(*second());
    float ka = cross(point_ - a.position(), normal_);
    float kb = cross(point_ - b.position(), normal_);
    // The closing speed is that of the second body relative to the first, so the normal must point
    // from the first to the second.
    float g = dot(b.velocity_2d() - a.velocity_2d(), normal_) + kb * b.yaw_velocity() -
              ka * a.yaw_velocity();
    if (!(g < 0.01f)) return;
    float target = std::max(-(a.elasticity() * b.elasticity() * g), parting_speed);
    // Each body adds its resistance to being pushed and turned. With two masses of 1, no lever
    // arms, g = -2 and target 0.5, j is 1.25, and the two opposite changes add up to 2.5.
    float j = (target - g) / (1 / a.mass + 1 / b.mass + kb * kb / b.yaw_inertia + ka * ka / a.yaw_inertia);
    bool a_changed = a.change_velocity_2d(a.velocity_x() - j / a.mass * normal_.x,
                                          a.velocity_y() - j / a.mass * normal_.y,
                                          a.yaw_velocity() - ka * j / a.yaw_inertia);
    bool b_changed = b.change_velocity_2d(b.velocity_x() + j / b.mass * normal_.x,
                                          b.velocity_y() + j / b.mass * normal_.y,
                                          b.yaw_velocity() + kb * j / b.yaw_inertia);
    Vec2 impulse = normal_.scaled(j);
    // Both velocities are already updated here, so either callback sees both bodies after the
    // impact. Each receives the impulse on its own body.
    if (a_changed) {
        wake_(a);
        if (a.horizontal_contact_callback) a.horizontal_contact_callback(point_, impulse.scaled(-1), b);
    }
    if (b_changed) {
        wake_(b);
        if (b.horizontal_contact_callback) b.horizontal_contact_callback(point_, impulse, a);
    }
}

// ---- StaticVertContact::run ----
void StaticVertContact::run(float)
{
    auto& s = static_cast<StaticObject&>(*first());
    auto& d = static_cast<DynamicObject&>(*second());
    float w = d.velocity_z() * sign_;
    if (!(w < -0.00001f)) return;
    // Cancels the approach and adds the rebound: a fall of -4 with both elasticities 0.5 becomes
    // -4 + 1.25 * 4 = 1. With no elasticity the result is 0, which the test above no longer counts
    // as closing.
    if (d.change_velocity_z(d.velocity_z() - (1 + d.elasticity() * s.elasticity()) * w * sign_)) wake_(d);
    if (d.vertical_contact_callback) d.vertical_contact_callback(s);
}

}  // namespace orvel::ek::dyn
