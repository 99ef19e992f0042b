// A level's goals: a mission holding objectives, told when the game starts and updated every
// tick unless stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"
#include "game/logic/mission_states.h"
#include "game/logic/objective.h"

namespace orvel::ek {

class Game;
class GameResultInfo;

// The game pointer is not owned and not stored: Game::set_mission and Game::load set it.
class Mission : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::Mission")

    Mission() = default;
    ~Mission() override = default;

    // Version 0, stopped flag, the objectives (int32 count, shared handles), failed flag.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    virtual SharedPtr<GameResultInfo> make_result() { return {}; }
    // Failed when the failed flag is set or a primary objective failed; succeeded when every
    // primary one succeeded (so with secondary ones only); in progress without objectives.
    virtual MissionState state() const;
    virtual bool         is_over() const { return state() != ms_in_progress; }
    virtual void         on_new_objective(Objective& objective) { (void)objective; }
    virtual void         on_start() {}
    virtual void         update(float seconds);   // every objective's update, in order

    // An objective of a name in the mission already is dropped; the kept one takes a non-empty
    // caption of it. Returns the objective the mission holds under the name.
    SharedPtr<Objective> add_objective(const SharedPtr<Objective>& objective);
    SharedPtr<Objective> find_objective(const char* name) const;   // null when unknown
    // Every primary objective succeeds, whatever its state.
    void                 set_over();
    void                 set_failed(bool failed) { failed_ = failed; }
    bool                 is_failed() const { return failed_; }
    size_t               objective_count() const { return objectives_.size(); }
    SharedPtr<Objective> objective_at(size_t index) const;   // null past the end

    bool  is_stopped() const { return stopped_; }
    void  set_stopped(bool stopped) { stopped_ = stopped; }
    Game* game() const { return game_; }
    void  set_game(Game* game) { game_ = game; }

private:
    bool                              stopped_ = false;
    bool                              failed_ = false;
    std::vector<SharedPtr<Objective>> objectives_;
    Game*                             game_ = nullptr;
};

}  // namespace orvel::ek
