// The tick stream format.
#include "game/logic/tick.h"

#include "foundation/io/object_record.h"

namespace orvel::ek {

// ---- write_tick ----
// A trigger entry without trigger data writes an empty trigger, so that the entry stays whole.
// Another id whose low byte is 0 would read back as a trigger and take the following bytes for
// its data: it is written as the invalid id, which is how every other id reads back.
void write_tick(io::OStream& stream, const Tick& tick)
{
    stream.write_int8(0);
    stream.write_bool(tick.header != nullptr);
    if (tick.header) stream.write_int8(0);
    stream.write_int32(int32_t(tick.actions.size()));
    for (const GameAction& action : tick.actions) {
        if (stream.fail()) break;
        if (action.id != game_action_trigger_id) {
            int32_t id = (action.id & 0xFF) != 0 ? action.id : invalid_game_action_id;
            stream.write_int8(int8_t(id & 0xFF));
            continue;
        }
        static const GameActionTrigger empty;
        auto* trigger = dynamic_cast<const GameActionTrigger*>(action.data.get());
        if (!trigger) trigger = &empty;
        stream.write_int8(int8_t(game_action_trigger_id));
        stream.write_int8(0);  // the trigger's version
        stream.write_int32(trigger->trigger_id);
        stream.write_value(trigger->trigger_type);
        io::write_shared(stream, trigger->custom_data);
    }
}

// ---- read_tick ----
void read_tick(io::IStream& stream, Tick& tick)
{
    int8_t version = 0;
    stream.read_int8(version);
    bool has_header = false;
    stream.read_bool(has_header);
    if (stream.fail()) return;
    if (has_header) {
        tick.header = std::make_unique<TickHeader>();
        int8_t header_version = 0;
        stream.read_int8(header_version);
    } else {
        tick.header.reset();
    }
    tick.actions.clear();
    int32_t count = 0;
    stream.read_int32(count);
    if (count == -2) stream.read_int32(count);
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        uint8_t id = 0;
        stream.read_value(id);
        if (stream.fail()) break;
        if (id != game_action_trigger_id) {
            tick.actions.push_back(GameAction{{}, invalid_game_action_id});
            continue;
        }
        int8_t trigger_version = 0;
        stream.read_int8(trigger_version);
        SharedPtr<GameActionTrigger> trigger(new GameActionTrigger);
        stream.read_int32(trigger->trigger_id);
        stream.read_value(trigger->trigger_type);
        if (stream.fail()) break;
        io::read_shared(stream, trigger->custom_data);
        if (stream.fail()) break;
        tick.actions.push_back(GameAction{trigger, game_action_trigger_id});
    }
}

}  // namespace orvel::ek
