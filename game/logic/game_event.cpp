// Events the game's logic hands to its clients.
#include "game/logic/game_event.h"

#include "game/logic/obj.h"

namespace orvel::ek {

GameEventNewObj::GameEventNewObj(Obj* object) : object_(object) {}

Obj* GameEventNewObj::object() const
{
    return object_.get<Obj>();
}

}  // namespace orvel::ek
