// The exporters of group "default", registered in this order at static initialisation (the
// registry runs them by priority, equal priorities in this order), and the other objects of the
// script start. Nothing refers to this file: the library is linked whole.
#include "foundation/config/config_value.h"
#include "game/exports/activator_exporter.h"
#include "game/exports/game_exporter.h"
#include "game/exports/level_dynamic_data_exporter.h"
#include "game/exports/logic_exporter.h"
#include "game/exports/mission_exporter.h"
#include "game/exports/registrations.h"
#include "game/exports/script_exporter.h"
#include "game/exports/streams_exporter.h"
#include "game/exports/vyn_init.h"
#include "game/logic/level_hooks.h"

namespace orvel::ek {

namespace {

template <class E>
int register_()
{
    static E exporter;
    return vyn::register_exporter("default", &exporter);
}

// Registered so that its default is filled in; nothing reads it.
ConfigValueReadOnly<bool> vyn_init_first("debug/@vyn_init_first", false);

const bool level_loader_installed = (set_level_script_loader(::load_level_script), true);

}  // namespace

const int activator_exporter_registered = register_<ActivatorVynExporter>();
const int game_exporter_registered = register_<GameVynExporter>();
const int level_dynamic_data_exporter_registered = register_<LevelDynamicDataVynExporter>();
const int logic_exporter_registered = register_<LogicVynExporter>();
const int mission_exporter_registered = register_<MissionVynExporter>();
const int script_exporter_registered = register_<ScriptVynExporter>();
const int streams_exporter_registered = register_<StreamsVynExporter>();

}  // namespace orvel::ek
