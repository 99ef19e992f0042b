// The body of a character: it steers itself toward a target heading and a target point.
#pragma once

#include "game/movement/dyn/object.h"

namespace orvel::ek::dyn {

class Subject : public DynamicObject {
public:
    void integrate_velocity(float dt) override;

    void  set_target_heading(float angle);
    void  face_point(Vec2 point);
    void  set_target_point(Vec2 point, bool brake);
    float target_heading() const { return target_heading_; }
    bool  target_heading_on() const { return target_heading_on_; }
    bool  target_point_on() const { return target_point_on_; }
    Vec2  target_point() const { return target_point_; }

    float max_speed = 0, acceleration = 0, turn_speed = 0, turn_acceleration = 0;
    float ground_damping = 0;
    float backward_axle = 0, forward_axle = 0;

private:
    Vec2  target_point_;
    bool  target_point_on_ = false;
    bool  brake_at_target_ = true;
    float target_heading_ = 0;
    bool  target_heading_on_ = false;
};

}  // namespace orvel::ek::dyn
