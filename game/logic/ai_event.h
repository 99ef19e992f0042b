// The event codes the AI hands to its script actions (a script enumeration).
#pragma once

#include <cstdint>

#include "vyn/binding/importers.h"

namespace orvel::ek {

enum AiEvent : int32_t {
    ai_dead = 0,
    ai_attacked = 1,
    ai_detected = 2,
    ai_hidden = 3,
    ai_timer = 4,
    ai_alarm_fire = 5,
    ai_attack_scream = 6,
    ai_vyn_action_over = 7,
};

}  // namespace orvel::ek

template <> struct vyn::ScriptTypeName<orvel::ek::AiEvent> {
    static constexpr const char* name = "enum orvel::ek::AiEvent";
};
