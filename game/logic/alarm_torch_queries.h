// The alarm torch's script queries: where and how a character acts at the torch.
#pragma once

#include <cstdint>

namespace orvel::ek {

// Script "is_alarmed" (UInt): all bits set for a non-zero alarmed byte, 0 otherwise.
inline uint32_t alarm_torch_is_alarmed(uint8_t alarmed) { return alarmed ? 0xFFFFFFFFu : 0; }
// Script "action_x": 2.0 below the torch's x (its sibling "action_y" does so with z).
inline float alarm_torch_action_x(float x) { return x - 2.0f; }
// Script "action_orientation": pi/4 for every character.
inline float alarm_torch_action_orientation() { return 0.785398163f; }

}  // namespace orvel::ek
