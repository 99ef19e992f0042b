// Physics bodies.
#include "game/movement/dyn/object.h"

#include <cmath>

#include "foundation/math/scalar.h"
#include "game/movement/dyn/world.h"

namespace orvel::ek::dyn {

// ---- Bind ----
ListNode& Bind::entry_of(const Object* body)
{
    // Any body other than the first gets the second entry, so ask only for a body this bind is
    // attached to.
    return body == first_ ? first_entry_ : second_entry_;
}

// ---- Object ----
// The bind list is circular: pending_ .. done_ holds the pending binds, done_ .. pending_ the
// done ones.
Object::Object()
{
    done_.insert_before(pending_);
}

Object::~Object()
{
    // Binds go first: deleting one also takes its entry out of the other body's list, so no
    // neighbour keeps a bind to a destroyed body.
    detach_();
    release_alive_block();
}

void Object::set_geometry(Geometry* geometry)
{
    geometry_.reset(geometry);
    // Must follow the reset, as DynamicObject caches its radius from the new geometry here.
    on_geometry_changed();
}

cls2::Collidable* Object::collidable()
{
    return geometry_ ? geometry_->collidable() : nullptr;
}

float Object::radius() const
{
    if (!geometry_) return 0;
    Bounds b = geometry_->bounds();
    // Only the x extent counts: bounds from x = 2 to 6 give radius 2, however deep the shape is in
    // y.
    return (b.max_x() - b.min_x()) / 2;
}

void Object::set_position(Vec2 xy, float z, float heading, float pitch)
{
    // A pose that is practically the same must not reach mark_moved(), which would destroy the
    // body's obsolete binds and take it out of its level.
    if (float_nearly_equal(xy.x, x_) && float_nearly_equal(xy.y, y_) && float_nearly_equal(z, z_) &&
        float_nearly_equal(heading, heading_) && float_nearly_equal(pitch, pitch_))
        return;
    x_ = xy.x;
    y_ = xy.y;
    z_ = z;
    heading_ = heading;
    pitch_ = pitch;
    if (geometry_) geometry_->set_pose(xy, z, heading, pitch);
    mark_moved();
}

void Object::mark_moved()
{
    // While the flag is set the binds have already been handled and the body already sits in the
    // moved set.
    if (moved_) return;
    moved_ = true;
    woken_ = false;
    // Needed before the loop, which walks only from pending_ to done_ and would otherwise pass
    // over the binds already done.
    make_binds_pending();
    for (ListNode* node = pending_.next; node != &done_;) {
        // Read before the delete, which unlinks the node and destroys it with its bind.
        ListNode* next = node->next;
        Bind*     bind = static_cast<Bind*>(node->owner);
        if (bind && bind->obsolete()) delete bind;
        node = next;
    }
    if (world_) {
        leave_level_();
        world_->relink_(*this, World::set_moved);
    }
}

void Object::set_inactive(bool inactive)
{
    if (inactive == inactive_) return;
    inactive_ = inactive;
    make_binds_pending();
    // A moved or woken body already stands in another set and must stay there; for it only the
    // flag changes.
    if (world_ && !moved_ && !woken_)
        world_->relink_(*this, inactive ? World::set_inactive : World::set_active);
}

void Object::attach_bind(Bind& bind)
{
    // The first call makes this body the bind's first, the next call its second. The order matters
    // to contacts that expect the static body first.
    if (!bind.first_) {
        bind.first_ = this;
        bind.first_entry_.insert_before(done_);
    } else {
        bind.second_ = this;
        bind.second_entry_.insert_before(done_);
    }
}

void Object::drop_binds()
{
    // Walks the full circle, so pending and done binds are deleted alike.
    for (ListNode* node = pending_.next; node != &pending_;) {
        ListNode* next = node->next;
        if (node->owner) delete static_cast<Bind*>(node->owner);  // separators have none
        node = next;
    }
}

void Object::make_binds_pending()
{
    // Moving the one separator to the end of the circle turns every bind pending without touching
    // their entries: pending_, A, done_, B, C becomes pending_, A, B, C, done_.
    done_.insert_before(pending_);
}

void Object::make_pending(Bind& bind)
{
    bind.entry_of(this).insert_before(done_);
}

// Each bind pending now runs once: one that a run makes pending again waits behind the marker
// for the body's next classification (a woken body is classified again, at most 99 times per
// contact and step), so two bodies can never trade impulses without end.
void Object::run_pending_binds_(float dt)
{
    run_marker_.insert_before(done_);
    while (pending_.next != &run_marker_) {
        ListNode* node = pending_.next;
        // Filed as done before it runs, so that a run can make it pending again; filing it
        // afterwards would undo that request. With A and B pending, A moves behind done_, and if
        // its run asks again the list reads pending_, B, run_marker_, A, done_, so this loop ends
        // after B.
        node->insert_before(pending_);  // done
        static_cast<Bind*>(node->owner)->run(dt);
    }
    run_marker_.unlink();
}

void Object::remove_from_world()
{
    detach_();
    in_world_ = false;
}

void Object::detach_()
{
    drop_binds();
    leave_level_();
    world_entry_.unlink();
    world_ = nullptr;
    // With moved_ left set, mark_moved() would return at once and the body could not be relinked
    // in a later world.
    moved_ = woken_ = false;
}

void Object::leave_level_()
{
    if (!level_) return;
    level_->erase(level_entry_);
    level_ = nullptr;
}

// ---- DynamicObject ----
bool DynamicObject::set_(float& field, float value)
{
    if (field == value) return false;
    field = value;
    // The comparison above is exact, so a body whose velocities have settled is not woken again by
    // writing the same value.
    wake();
    return true;
}

bool DynamicObject::change_velocity_2d(float vx, float vy, float yaw_velocity)
{
    bool changed = velocity_[0] != vx || velocity_[1] != vy || yaw_velocity_ != yaw_velocity;
    velocity_[0] = vx;
    velocity_[1] = vy;
    yaw_velocity_ = yaw_velocity;
    return changed;
}

bool DynamicObject::change_velocity_z(float vz)
{
    bool changed = velocity_[2] != vz;
    velocity_[2] = vz;
    return changed;
}

void DynamicObject::wake()
{
    // A body that is already moved or woken keeps its binds as they are, so repeated velocity
    // changes do not make them all pending again.
    if (wake_alone()) make_binds_pending();
}

bool DynamicObject::wake_alone()
{
    if (!world() || moved_ || woken_) return false;
    woken_ = true;
    world()->relink_(*this, World::set_classify);
    return true;
}

void DynamicObject::on_geometry_changed()
{
    radius_ = radius();
}

void DynamicObject::on_reindexed()
{
    ground_height = -std::numeric_limits<float>::infinity();
}

void DynamicObject::step(float dt)
{
    float half = dt / 2;
    // A delay ends at the step nearest to it: with dt 0.1, a delay of 0.12 drops to 0.02 in the
    // first step and, being under 0.05, lets the second step move the body by a full dt.
    if (displacement_delay < half) {
        displacement_delay = 0;
        apply_displacement(dt);
    } else {
        displacement_delay -= dt;
    }
    if (rotation_delay < half) {
        rotation_delay = 0;
        integrate_rotation(dt);
    } else {
        rotation_delay -= dt;
    }
    // Velocities change last, so this step's movement uses those the body entered with.
    integrate_velocity(dt);
}

namespace {
float integrate(float v, float a, float k, float dt)
{
    // Exact solution for constant acceleration and linear damping, so a large dt cannot overshoot
    // the limit a / k. With v = 0, a = 10, k = 2, dt = 0.5 the limit is 5 and the result about
    // 3.16.
    float change = k > 0 ? (1 - std::exp(-k * dt)) * (a / k - v) : a * dt;
    return v + change;
}
}  // namespace

void DynamicObject::integrate_velocity(float dt)
{
    set_velocity_x(integrate(velocity_[0], acceleration_x, horizontal_damping, dt));
    set_velocity_y(integrate(velocity_[1], acceleration_y, horizontal_damping, dt));
    set_velocity_z(integrate(velocity_[2], on_ground ? 0.0f : vertical_acceleration, vertical_damping, dt));
    set_yaw_velocity(integrate(yaw_velocity_, yaw_acceleration, yaw_damping, dt));
    set_pitch_velocity(integrate(pitch_velocity_, pitch_acceleration, pitch_damping, dt));
}

// Movement accumulates until it passes a threshold, which saves reindexing the body for tiny
// shifts. The horizontal distance must exceed its threshold but the vertical one need only reach
// it, so a vertical threshold of 0 commits the move every time.
void DynamicObject::apply_displacement(float dt)
{
    for (int k = 0; k < 3; ++k) displacement_[k] += velocity_[k] * dt;
    float ax = displacement_[0], ay = displacement_[1], az = displacement_[2];
    if (!(horizontal_threshold * horizontal_threshold < ax * ax + ay * ay) &&
        !(std::fabs(az) >= vertical_threshold))
        return;
    float nx = x_ + ax, ny = y_ + ay, nz = z_ + az;
    if (on_ground) {
        if (ground_height > -std::numeric_limits<float>::infinity()) {
            nz = ground_height;
            set_velocity_z(0);
        }
    } else if (nz <= ground_height && velocity_[2] < 0) {
        // A falling body that ends below the ground is lifted by half the depth: at 1 with ground
        // at 2 it goes to 1.5.
        nz = (nz + ground_height) / 2;
    }
    // The known ground belonged to the old place and must not steer the next move.
    ground_height = -std::numeric_limits<float>::infinity();
    displacement_[0] = displacement_[1] = displacement_[2] = 0;
    x_ = nx;
    y_ = ny;
    z_ = nz;
    if (geometry()) geometry()->set_pose({x_, y_}, z_, heading_, pitch_);
    mark_moved();
}

void DynamicObject::integrate_rotation(float dt)
{
    yaw_accumulator_ += yaw_velocity_ * dt;
    pitch_accumulator_ += pitch_velocity_ * dt;
    // Reaching either threshold applies both angles. At yaw velocity 0.4, dt 0.1 and threshold
    // 0.1, the sums 0.04 and 0.08 wait and 0.12 turns the body.
    if (!(std::fabs(yaw_accumulator_) >= yaw_threshold) && !(std::fabs(pitch_accumulator_) >= pitch_threshold))
        return;
    heading_ += yaw_accumulator_;
    pitch_ += pitch_accumulator_;
    yaw_accumulator_ = pitch_accumulator_ = 0;
    if (geometry()) geometry()->set_pose({x_, y_}, z_, heading_, pitch_);
    mark_moved();
}

void DynamicObject::move_to(float time, Vec2 xy, float z)
{
    // Saved first, because set_position() overwrites the coordinates the velocity is computed
    // from.
    float old[3] = {x_, y_, z_};
    set_position(xy, z, heading_, pitch_);
    displacement_[0] = displacement_[1] = displacement_[2] = 0;
    float vx = (xy.x - old[0]) / time, vy = (xy.y - old[1]) / time, vz = (z - old[2]) / time;
    set_velocity(vx, vy, vz);
    // The body is already at the target, so step() must not add the same travel again while the
    // time runs. Moving from x = 0 to 4 in time 2 gives velocity 2 and a delay of 2. The time must
    // not be zero, as it divides the distances above.
    displacement_delay = time;
    on_ground = false;
    const float epsilon = 1.1920929e-7f;
    if (vx * vx + vy * vy > epsilon || std::fabs(vz) > epsilon) mark_moved();
}

}  // namespace orvel::ek::dyn
