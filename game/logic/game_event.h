// Events the game's logic hands to its clients.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"

namespace orvel::ek {

class Obj;

inline constexpr int32_t invalid_game_event_id = -1;
inline constexpr int32_t game_event_new_object_id = 0;

class GameEventData {
public:
    virtual ~GameEventData() = default;
};

// An object was added to the game; the reference answers null once the object is gone.
class GameEventNewObj : public GameEventData {
public:
    explicit GameEventNewObj(Obj* object);
    Obj* object() const;

private:
    VitalityRef object_;
};

struct GameEvent {
    SharedPtr<GameEventData> data;
    int32_t                  id = invalid_game_event_id;
};

}  // namespace orvel::ek
