// The in-process server.
#include "game/logic/server.h"

#include "foundation/time/profiler.h"
#include "foundation/time/stopwatch.h"
#include "game/logic/game.h"
#include "game/logic/link_owner.h"

namespace orvel::ek {

void Server::start()
{
    game_->start();
    send(make_game_start());
    accumulator_ = 0.0f;
}

// ---- Server::calculate ----
// At light speed ticks run until one clears the flag or pauses the game, or until the wall-time
// budget is spent; then the accumulator is emptied.
void Server::calculate(uint64_t elapsed_ms)
{
    ProfileBlock block("Server::calculate");
    accumulator_ += double(game_->speed()) * double(elapsed_ms) * 0.001;
    if (game_->light_speed() && !game_->is_paused()) {
        Stopwatch      wall;
        const uint64_t budget = timer_frequency() * light_speed_budget_ms / 1000;
        wall.restart();
        while (game_->light_speed() && !game_->is_paused()) {
            make_and_send_tick_();
            if (wall.elapsed() >= budget) break;
        }
        accumulator_ = 0.0f;
    }
    // A tick length of 0 never empties the accumulator: such a game makes no timed ticks.
    const float tick_length = game_->tick_length();
    while (tick_length > 0.0f && tick_length <= accumulator_) {
        accumulator_ -= tick_length;
        make_and_send_tick_();
    }
}

void Server::make_and_send_tick_()
{
    SharedPtr<Tick> tick = make_tick();
    if (tick) send(make_game_tick(tick));
}

// ---- Server::make_tick ----
SharedPtr<Tick> Server::make_tick()
{
    SharedPtr<Tick> tick(new Tick);
    tick->header = std::make_unique<TickHeader>();
    game_->tick();
    size_t count = game_->fired_action_count();
    if (count > 0) {
        const GameAction* first = game_->fired_actions();
        tick->actions.assign(first, first + count);
        game_->apply_actions(tick->actions.data(), count);
    }
    game_->process_removals();
    return tick;
}

void Server::send(const SharedPtr<Packet>& packet)
{
    if (!link_owner_) return;
    for (const SharedPtr<ToClientLink>& link : link_owner_->links()) link->send(packet);
}

}  // namespace orvel::ek
