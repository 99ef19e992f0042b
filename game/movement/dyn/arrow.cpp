// Arrow bodies and their colliders.
#include "game/movement/dyn/arrow.h"

#include <cmath>

#include "game/movement/dyn/contact.h"
#include "game/movement/dyn/event.h"
#include "game/movement/dyn/geometry.h"
#include "game/movement/dyn/world.h"

namespace orvel::ek::dyn {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

// Brings an angle into [-pi, pi]. fmod keeps the sign and leaves less than one full turn, so a
// single correction is enough: 6.0 becomes about -0.283 and -6.0 becomes about 0.283.
float wrap(float angle)
{
    angle = std::fmod(angle, two_pi);
    if (angle > pi) angle -= two_pi;
    else if (angle < -pi) angle += two_pi;
    return angle;
}

}  // namespace

void ArrowObject::setup(float length, float mass_, float alignment_time, float g)
{
    set_geometry(new GeometryArrow(length));
    vertical_acceleration = g;
    yaw_damping = pitch_damping = 5.0f;
    length_ = length;
    // A length of 2 and a mass of 0.5 give 0.25. Contacts divide by both the mass and the yaw
    // inertia, so neither the length nor the mass may be zero.
    yaw_inertia = pitch_inertia = length * length * mass_ / 8;
    mass = mass_;
    set_elasticity(0.1f);
    horizontal_damping = vertical_damping = 0;
    // step() divides by this, so it must not be zero.
    alignment_time_ = alignment_time;
}

void ArrowObject::launch(float speed, float heading, float pitch)
{
    set_velocity(speed * std::cos(pitch) * std::cos(heading), speed * std::cos(pitch) * std::sin(heading),
                 speed * std::sin(pitch));
    set_yaw_velocity(0);
    set_pitch_velocity(0);
    acceleration_x = acceleration_y = 0;
    yaw_acceleration = pitch_acceleration = 0;
}

void ArrowObject::step(float dt)
{
    DynamicObject::step(dt);
    float vx = velocity_x(), vy = velocity_y(), vz = velocity_z();
    float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
    // The turn still needed to face along the flight, wrapped so that it goes the short way round:
    // a flight direction of 3.0 and a heading of -3.0 differ by 6.0, which becomes about -0.283.
    float dh = wrap(std::atan2(vy, vx) - heading_);
    float dp = wrap(std::atan2(vz, std::sqrt(vx * vx + vy * vy)) - pitch_);
    // The pull grows with both the error and the speed, so an arrow at rest is not turned at all.
    // An error of 0.1 at speed 20 with an alignment time of 2 gives 100.
    yaw_acceleration = dh * speed * 100 / alignment_time_;
    pitch_acceleration = dp * speed * 100 / alignment_time_;
}

bool ArrowObject::passes_through(const Object& body) const
{
    for (const VitalityRef& passed : pass_through_)
        if (passed.get<Object>() == &body) return true;
    return false;
}

void ArrowObject::pass_through_body_(Object& body)
{
    // Dead references are dropped on each addition, so destroyed bodies do not pile up in the
    // list.
    std::erase_if(pass_through_, [](const VitalityRef& passed) { return !passed.alive(); });
    pass_through_.emplace_back(&body);
}

// True when the flight lies within 36 degrees (0.628 radians) of the unit normal n. Scaling the
// cosine by the speed avoids a division: at speed 10 the part along n must exceed about 8.09, and
// at speed 0 the answer is false.
bool ArrowObject::head_on_(Vec2 n) const
{
    Vec2  v = velocity_2d();
    float speed = std::sqrt(v.x * v.x + v.y * v.y);
    return n.x * v.x + n.y * v.y > speed * std::cos(0.62831855f);
}

void ArrowObject::stick_into_(Object& hit)
{
    drop_binds();
    // Both arrow colliders return early for an inactive arrow, so later findings of the same walk
    // cannot stick it a second time.
    set_inactive(true);
    if (World* w = world()) w->post_event(new EventStickIn(hit, *this, x_, y_, z_, heading_, pitch_));
}

// ---- ArrowStaticCollider ----
void ArrowStaticCollider::horizontal_contact(Object& a, Object& s, Vec2 point, Vec2 n)
{
    auto& arrow = static_cast<ArrowObject&>(a);
    if (arrow.inactive()) return;
    if (arrow.head_on_(n)) {
        if (arrow.stick_callback_) arrow.stick_callback_(s, arrow);
        arrow.stick_into_(s);
        return;
    }
    // A glancing hit bounces. Here n is relative to the arrow as first body, while
    // StaticHorzContact wants the normal from the static body towards the moving one, hence the
    // flip and the static body being attached first.
    auto* contact = new StaticHorzContact(point, n.scaled(-1));
    s.attach_bind(*contact);
    arrow.attach_bind(*contact);
}

void ArrowStaticCollider::vertical_contact(Object& a, Object& s, float, float)
{
    auto& arrow = static_cast<ArrowObject&>(a);
    if (arrow.inactive()) return;
    if (arrow.stick_callback_) arrow.stick_callback_(s, arrow);
    arrow.stick_into_(s);
}

// ---- ArrowDynamicCollider ----
void ArrowDynamicCollider::horizontal_contact(Object& a, Object& d, Vec2 point, Vec2 n)
{
    auto& arrow = static_cast<ArrowObject&>(a);
    // A body already being passed through is skipped before the callback, so the callback is not
    // asked about it again. A glancing hit on a dynamic body has no effect, unlike one on a static
    // body.
    if (arrow.inactive() || arrow.passes_through(d) || !arrow.head_on_(n)) return;
    int32_t answer = arrow.hit_callback_ ? arrow.hit_callback_(d, arrow) : 0;
    if (answer == 0) {
        arrow.stick_into_(d);
    } else if (answer == 1) {
        arrow.pass_through_body_(d);
    } else if (answer == 2) {
        auto* contact = new DynamicHorzContact(point, n);
        arrow.attach_bind(*contact);
        d.attach_bind(*contact);
    }
}

}  // namespace orvel::ek::dyn
