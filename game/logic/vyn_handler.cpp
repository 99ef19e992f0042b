/*
 * Turns mission events into calls of the bound script routines, passing plain values directly and
 * subjects as script object words through exec.
 */
#include "game/logic/vyn_handler.h"

#include "game/logic/game.h"
#include "game/logic/script_importers.h"

namespace orvel::ek {

void VynHandler::on_update(float seconds) { do_update(nullptr, seconds); }

void VynHandler::on_objective_state(const char* name, const ObjectiveState* state)
{
    // The state is passed by value, so the pointer must not be null.
    do_objective_state(nullptr, vyn::string_data(name), *state);
}

void VynHandler::on_mission_state(const MissionState* state) { do_mission_state(nullptr, *state); }
void VynHandler::on_mission_start() { do_start(nullptr); }
void VynHandler::on_timer(const char* name) { do_timer(nullptr, vyn::string_data(name)); }

void VynHandler::on_death(SubjectI* subject)
{
    // A null subject becomes the argument 0, and the routine still runs.
    const uint32_t argv[1] = {subject_script_object(subject)};
    do_subject_death.exec(nullptr, argv, 1);
}

void VynHandler::on_attacked(const SubjectI* attacker, const SubjectI* attacked)
{
    const uint32_t argv[2] = {subject_script_object(attacker), subject_script_object(attacked)};
    do_attacked.exec(nullptr, argv, 2);
}

void add_vyn_handler(Game* game)
{
    // Without a game no handler is created.
    if (!game) return;
    game->add_object(SharedPtr<Obj>(new PacketHandlerObj(SharedPtr<PacketHandler>(new VynHandler))));
}

}  // namespace orvel::ek
