/*
 * Hands scripts the level's dynamic data as a const pointer. The pointer is borrowed from its
 * holder and does not keep the data alive, so a script must not use it longer than the data lasts.
 */
#include "game/exports/level_dynamic_data_exporter.h"

#include "game/exports/adapters.h"
#include "game/logic/level.h"
#include "game/logic/level_hooks.h"

namespace orvel::ek {

const LevelDynamicDataI* level_data_exports::dynamic_data() { return ek::dynamic_data().get(); }

void LevelDynamicDataVynExporter::declare_types() { vyn::declare_class(class_declaration<LevelDynamicDataI>()); }

void LevelDynamicDataVynExporter::declare_functions()
{
    export_function<level_data_exports::dynamic_data>("dynamic_data");
}

}  // namespace orvel::ek
