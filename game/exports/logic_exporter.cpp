/*
 * Declares the one function through which a script adds its packet handler to the game.
 */
#include "game/exports/logic_exporter.h"

#include "game/exports/adapters.h"
#include "game/logic/vyn_handler.h"

namespace orvel::ek {

void LogicVynExporter::declare_functions() { export_function<add_vyn_handler>("add_vyn_handler"); }

}  // namespace orvel::ek
