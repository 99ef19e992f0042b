// A level's mission: told when the game starts and updated every tick unless stopped.
#pragma once

#include "foundation/io/object.h"

namespace orvel::ek {

class Game;

// The game pointer is not owned and not stored: Game::set_mission and Game::load set it.
class Mission : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::Mission")

    Mission() = default;
    ~Mission() override = default;

    // Version 0, stopped flag, objective count (0 here), failed flag (0 here).
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    virtual void on_start() {}
    virtual void update(float seconds) { (void)seconds; }

    bool  is_stopped() const { return stopped_; }
    void  set_stopped(bool stopped) { stopped_ = stopped; }
    Game* game() const { return game_; }
    void  set_game(Game* game) { game_ = game; }

private:
    bool  stopped_ = false;
    Game* game_ = nullptr;
};

}  // namespace orvel::ek
