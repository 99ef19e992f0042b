// The mission script's handler: each event it takes runs one script routine to its end while
// the packet is delivered.
#pragma once

#include "game/logic/logic_packets.h"

namespace orvel::ek {

class VynHandler : public LogicPacketHandler {
public:
    void on_update(float seconds) override;
    void on_objective_state(const char* name, const ObjectiveState* state) override;   // the value
    void on_mission_state(const MissionState* state) override;
    void on_mission_start() override;
    void on_timer(const char* name) override;
    void on_death(SubjectI* subject) override;   // null for no subject
    void on_attacked(const SubjectI* attacker, const SubjectI* attacked) override;
};

// Script function: registers a new VynHandler with the game through a PacketHandlerObj.
void add_vyn_handler(Game* game);

}  // namespace orvel::ek
