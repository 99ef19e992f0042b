// Launch velocities and flight times for jumps and missiles; g is the magnitude of downward
// gravity (>= 0). Displacements and velocities are (ground x, ground y, height).
#pragma once

#include "foundation/math/vector.h"

namespace orvel::ek::dyn {

using Vec3 = math::Vector3<float>;

float heading_of(const Vec3& v);
float elevation_of(const Vec3& v);
// The velocity reaching d after sqrt(2 |d| / g) (written to time); zero for g = 0 or d = 0.
Vec3 launch_velocity(const Vec3& d, float& time, float g);
// The low and high arcs at speed s; false (outputs kept) when d is out of reach.
bool launch_velocities(const Vec3& d, float s, float g, Vec3& low, Vec3& high);
// The number of flight times (0, 1 or 2) over the straight distance L rising dz at speed s.
int  flight_times(float L, float dz, float s, float g, float& t1, float& t2);
// The velocity of speed s along the quicker arc, or at 45 degrees when none reaches d; straight
// up (no horizontal distance) gives (0, 0, s).
Vec3 launch_velocity_for_speed(const Vec3& d, float s, float g);

}  // namespace orvel::ek::dyn
