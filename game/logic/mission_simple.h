// The mission of the campaign's levels: it announces its changes as logic packets, counts kills,
// altars and the discovered map, and rates the finished level through a script routine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/logic/logic_packets.h"
#include "game/logic/mission.h"

namespace orvel::ek {

class MissionSimple : public Mission {
    ORVEL_STORED_TYPE("class orvel::ek::MissionSimple")

    MissionSimple();
    // Copies are not made (the factory's copy raises "NOT IMPLEMENTED").
    MissionSimple(const MissionSimple& other);
    MissionSimple& operator=(const MissionSimple&) = delete;
    ~MissionSimple() override;

    // Version 3, the Mission part, reported state, kills, altars, map discovered (int32 each),
    // result routine. Version 0 reads no counters, 1 kills and altars, 2 also the routine.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    // The counters as a level result; its score is the result routine's answer to (kills,
    // altars, map discovered, optional percentage), 1 without a routine. Throws when the script
    // project lacks the routine.
    SharedPtr<GameResultInfo> make_result() override;
    void                      on_new_objective(Objective& objective) override;
    // Posts the start and registers the counters' dispatcher with the game.
    void                      on_start() override;
    void                      update(float seconds) override;

    void               set_result_routine(const char* name);
    const std::string& result_routine() const;
    // 100 x succeeded / secondary objectives, 100 without any.
    uint32_t           optional_percentage() const;

    int32_t kills() const;
    int32_t altars() const;
    int32_t map_discovered() const;
    // The counters' handler as the game holds it (it outlives the mission, then empty).
    SharedPtr<PacketHandler> dispatcher() const;

    class Impl_;

private:
    MissionState           reported_state_ = ms_in_progress;
    std::unique_ptr<Impl_> impl_;
};

// Script functions.
Mission*   create_simple_mission(Game* game);
void       set_calculate_status_function(Mission* mission, const char* name);
Objective* add_simple_objective(Mission* mission, const char* name, ObjectiveType type, const char* caption);
Objective* objective_by_name(Mission* mission, const char* name);
void       set_failed(Mission* mission, uint32_t failed);
void       set_over(Mission* mission);
void       set_state(Objective* objective, ObjectiveState state);
ObjectiveState state(Objective* objective);
const char*    caption(Objective* objective);
void           set_caption(Objective* objective, const char* caption);

}  // namespace orvel::ek
