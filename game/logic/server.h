// The in-process server: turns elapsed time into game ticks and sends them to the clients.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "game/logic/game_packets.h"

namespace orvel::ek {

class Game;
class LinkOwner;

// The accumulator holds seconds of game time not yet turned into ticks (a float, as stored).
class Server : public ToServerGamePacketHandler {
public:
    // Wall time one light-speed run may take in one calculate; it goes on in the next.
    static constexpr uint32_t light_speed_budget_ms = 1000;

    Server() = default;

    void                    set_game(const SharedPtr<Game>& game) { game_ = game; }
    const SharedPtr<Game>&  game() const { return game_; }
    void                    set_link_owner(LinkOwner* owner) { link_owner_ = owner; }
    LinkOwner*              link_owner() const { return link_owner_; }

    // Starts the game, sends the start packet and empties the accumulator.
    void            start();
    // Adds game speed x elapsed milliseconds to the accumulator and makes the ticks it holds
    // (back to back while the game runs at light speed).
    void            calculate(uint64_t elapsed_ms);
    // One game tick with its fired actions applied and removals processed.
    SharedPtr<Tick> make_tick();
    // Over every link of the link owner, in order.
    void            send(const SharedPtr<Packet>& packet);

    void    on_game_inited() override { ++inited_count_; }
    int32_t inited_count() const { return inited_count_; }
    float   accumulator() const { return accumulator_; }

private:
    void make_and_send_tick_();

    LinkOwner*      link_owner_ = nullptr;
    SharedPtr<Game> game_;
    float           accumulator_ = 0.0f;
    int32_t         inited_count_ = 0;
};

}  // namespace orvel::ek
