// Whether anything solid lies in a volume of the world, without moving anything. Points are
// game positions: x and z on the ground plane, y the height.
#pragma once

#include <cstdint>

namespace orvel::ek::dyn {

class World;

// The band of the width from `from` to `to` (a thin segment for a width of 0 or less).
bool check_segment(World& world, float from_x, float from_y, float from_z, float to_x, float to_y,
                   float to_z, float width, int32_t collide_group);
// The circle of the radius round (x, z) over the heights y to y + 2 radius.
bool check_sphere(World& world, float x, float y, float z, float radius, int32_t collide_group);

}  // namespace orvel::ek::dyn
