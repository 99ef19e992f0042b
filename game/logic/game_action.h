// Actions fired during a tick and the trigger handlers they reach.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"

namespace orvel::ek {

inline constexpr int32_t game_action_trigger_id = 0;
inline constexpr int32_t invalid_game_action_id = -1;

class GameActionData {
public:
    virtual ~GameActionData() = default;
};

// Data a trigger hands to its handlers; persistent, no fields of its own.
class TriggerCustomData : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::TriggerCustomData")

    void save(io::OStream&) override {}
    void load(io::IStream&) override {}
};

class GameActionTrigger : public GameActionData {
public:
    GameActionTrigger() = default;
    GameActionTrigger(int32_t trigger_id, uint8_t trigger_type, SharedPtr<TriggerCustomData> custom)
        : trigger_id(trigger_id), trigger_type(trigger_type), custom_data(std::move(custom)) {}

    int32_t                      trigger_id = 0;
    uint8_t                      trigger_type = 0;
    SharedPtr<TriggerCustomData> custom_data;
};

// One fired action: id game_action_trigger_id carries a GameActionTrigger; invalid ones no data.
struct GameAction {
    SharedPtr<GameActionData> data;
    int32_t                   id = invalid_game_action_id;
};

// The condition a trigger handler may carry.
class TriggerCondition {
public:
    virtual ~TriggerCondition() = default;
    virtual bool holds() = 0;
};

// An entry of a trigger's handler list: fired when it has no condition or its condition holds.
class TriggerHandler {
public:
    virtual ~TriggerHandler() = default;
    virtual void fire(uint8_t trigger_type, const SharedPtr<TriggerCustomData>& custom_data) = 0;

    SharedPtr<TriggerCondition> condition;
};

}  // namespace orvel::ek
