// The game's fired actions, trigger map, object ids and removal list.
#include <vector>

#include "game/logic/game.h"
#include "game/logic/game_impl.h"

namespace orvel::ek {

void Game::fire_action(const GameAction& action)
{
    impl_->fired_actions.push_back(action);
}

size_t Game::fired_action_count() const
{
    return impl_->fired_actions.size();
}

const GameAction* Game::fired_actions() const
{
    return impl_->fired_actions.data();
}

void Game::add_trigger_handler(int32_t trigger_id, const SharedPtr<TriggerHandler>& handler)
{
    if (handler) impl_->trigger_map[trigger_id].push_back(handler);
}

// ---- Game::apply_actions ----
// A handler may register further handlers while it fires; they are appended and fire too. The
// records are copied first: a handler may fire actions, which moves the game's fired actions.
void Game::apply_actions(const GameAction* first, size_t count)
{
    if (!first || count == 0) return;
    const std::vector<GameAction> actions(first, first + count);
    for (const GameAction& action : actions) {
        if (action.id != game_action_trigger_id) continue;
        auto* trigger = dynamic_cast<GameActionTrigger*>(action.data.get());
        if (!trigger) continue;
        auto found = impl_->trigger_map.find(trigger->trigger_id);
        if (found == impl_->trigger_map.end()) continue;
        for (const SharedPtr<TriggerHandler>& handler : found->second) {
            TriggerCondition* condition = handler->condition.get();
            if (!condition || condition->holds()) handler->fire(trigger->trigger_type, trigger->custom_data);
        }
    }
}

void Game::register_object_id(int32_t id, Obj* object)
{
    (*id_registry_)[id] = VitalityRef(object);
}

void Game::queue_removal(int32_t id)
{
    impl_->removals.push_back(id);
}

// ---- Game::process_removals ----
// An id whose object is gone counts as absent. Removals queued while this runs wait for the
// next call.
void Game::process_removals()
{
    std::vector<int32_t> removals;
    removals.swap(impl_->removals);
    for (int32_t id : removals) {
        auto found = id_registry_->find(id);
        if (found == id_registry_->end()) continue;
        if (Obj* object = found->second.get<Obj>()) remove_object(object);
    }
}

}  // namespace orvel::ek
