// States of missions and objectives, and the kinds of objectives (script constants).
#pragma once

#include <cstdint>

#include "vyn/binding/importers.h"

namespace orvel::ek {

enum MissionState : int32_t { ms_in_progress = 0, ms_succeeded = 1, ms_failed = 2 };
enum ObjectiveState : int32_t { os_in_progress = 0, os_succeeded = 1, os_failed = 2 };
enum ObjectiveType : int32_t { ot_primary = 0, ot_secondary = 1 };

// The inventory screen's modes, as the interface's scripts ask for them.
enum InventoryMode : int32_t { normal_inventory = 0, read_only_inventory = 1, select_only_inventory = 2 };

}  // namespace orvel::ek

template <> struct vyn::ScriptTypeName<orvel::ek::MissionState> {
    static constexpr const char* name = "enum orvel::ek::MissionState";
};
template <> struct vyn::ScriptTypeName<orvel::ek::ObjectiveState> {
    static constexpr const char* name = "enum orvel::ek::ObjectiveState";
};
