// The body of a character.
#include "game/movement/dyn/subject.h"

#include <cmath>

namespace orvel::ek::dyn {

namespace {
// Turns a target heading and a target point into accelerations, then leaves the integration to
// DynamicObject. The setters only store a target and switch it on; integrate_velocity works toward
// it and switches a heading or a braking target off once it is within 0.1. With a backward axle
// the yaw comes from the direction of travel instead, worked out after the base class has produced
// the new velocity.
constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;
}  // namespace

void Subject::set_target_heading(float angle)
{
    target_heading_ = angle;
    target_heading_on_ = true;
}

void Subject::face_point(Vec2 p)
{
    set_target_heading(std::atan2(p.y - y_, p.x - x_));
}

void Subject::set_target_point(Vec2 p, bool brake)
{
    target_point_ = p;
    brake_at_target_ = brake;
    target_point_on_ = true;
    face_point(p);
}

void Subject::integrate_velocity(float dt)
{
    if (backward_axle != 0) target_heading_on_ = false;
    horizontal_damping = on_ground ? ground_damping : 0.01f;
    vertical_damping = 0;

    float goal = target_heading_on_ ? target_heading_ : heading_;
    float diff = std::fmod(goal - heading_, two_pi);
    if (diff > pi) diff -= two_pi;
    else if (diff < -pi) diff += two_pi;
    // The turning speed from which turn_acceleration can just stop at the goal, by v^2 = 2 a s:
    // 0.5 rad left at 4 rad/s^2 allow sqrt(4) = 2 rad/s.
    float wanted = diff >= 0 ? std::sqrt(2 * diff * turn_acceleration) : -std::sqrt(-2 * diff * turn_acceleration);
    yaw_acceleration = (wanted - yaw_velocity()) / dt;
    if (std::fabs(yaw_acceleration) > turn_acceleration)
        yaw_acceleration = std::copysign(turn_acceleration, yaw_acceleration);
    // Without a target the goal equals heading_, so diff is 0 and this branch stops the turning at
    // once.
    if (std::fabs(diff) < 0.1f) {
        target_heading_on_ = false;
        yaw_acceleration = 0;
        set_yaw_velocity(0);
        heading_ = goal;
    }

    acceleration_x = acceleration_y = 0;
    if (on_ground) {
        // With no target the body's own position is the goal: the braking branch then works
        // against the velocity that is left, while the other adds nothing.
        if (!target_point_on_) target_point_ = position();
        Vec2  delta = target_point_ - position();
        float dist = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        if (brake_at_target_) {
            float u = std::sqrt(2 * dist * acceleration);
            if (target_point_on_ && dist < 0.1f) target_point_on_ = false;
            if (u > 0) delta = delta.scaled(u / dist);
            Vec2  a((delta.x - velocity_x()) / dt, (delta.y - velocity_y()) / dt);
            float magnitude = std::sqrt(a.x * a.x + a.y * a.y);
            if (magnitude > acceleration) a = a.scaled(acceleration / magnitude);
            acceleration_x = a.x;
            acceleration_y = a.y;
        } else if (dist != 0) {
            acceleration_x = delta.x / dist * acceleration;
            acceleration_y = delta.y / dist * acceleration;
        }
    }

    DynamicObject::integrate_velocity(dt);

    if (backward_axle != 0 && on_ground) {
        set_yaw_velocity(0);
        yaw_acceleration = 0;
        Vec2  v = velocity_2d();
        float s = std::sqrt(v.x * v.x + v.y * v.y);
        if (s == 0) return;
        float delta_angle = std::atan2(v.y, v.x) - heading_;
        set_yaw_velocity(-s * std::sin(delta_angle) / backward_axle);
        if (forward_axle != 0 && std::fabs(delta_angle) > 0.01f) {
            // R is the turning radius at the backward axle, r the one at the forward axle. If the
            // forward axle would exceed max_speed, velocity and yaw shrink by one factor, which
            // keeps the circle the same.
            float R = backward_axle / std::tan(std::fabs(delta_angle));
            float r = std::sqrt((forward_axle - backward_axle) * (forward_axle - backward_axle) + R * R);
            float u = std::fabs(r * yaw_velocity());
            if (u > max_speed) {
                float k = max_speed / u;
                set_velocity_x(velocity_x() * k);
                set_velocity_y(velocity_y() * k);
                set_yaw_velocity(yaw_velocity() * k);
            }
        }
    }
}

}  // namespace orvel::ek::dyn
