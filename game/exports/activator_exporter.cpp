/*
 * Declares two native activator functions to scripts under their own names, through adapters made
 * from their signatures.
 */
#include "game/exports/activator_exporter.h"

#include "game/exports/adapters.h"
#include "game/logic/activators.h"

namespace orvel::ek {

void ActivatorVynExporter::declare_functions()
{
    export_function<add_activator_updater>("add_activator_updater");
    export_function<add_activator_timer>("add_activator_timer");
}

}  // namespace orvel::ek
