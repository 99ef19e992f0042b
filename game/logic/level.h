// The level interface and the dynamic data handed to a level when it starts.
#pragma once

#include <string>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"

namespace orvel::ek {

class Game;
class LevelInfo;

// Data handed to a level when it starts (the campaign's characters, for example).
class LevelDynamicDataI : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::LevelDynamicDataI")

    virtual void reset_in_game() {}
};

// A playable level: started and ended by the game, described by its info and name.
class LevelI : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::LevelI")

    virtual void                 compile() {}
    virtual void                 start_level(Game* game, const SharedPtr<LevelDynamicDataI>& data) = 0;
    virtual void                 end_level() = 0;
    virtual SharedPtr<LevelInfo> info() = 0;
    virtual std::string          name() = 0;
};

// What a game was started with; stored beside a save.
struct LevelRecord {
    SharedPtr<LevelI>            level;
    SharedPtr<LevelDynamicDataI> data;
};

}  // namespace orvel::ek
