// The clients of a running level as one packet handler.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "foundation/time/stopwatch.h"
#include "game/logic/game_packets.h"

namespace orvel::ek {

class Client;
class Game;
class GameSession;
class ToServerLink;

// Shares the session's game. It ticks that game itself only while self-ticking (no server is
// attached to the session); otherwise ticks it receives only reach its clients.
class ClientsUnion : public ToClientGamePacketHandler {
public:
    ClientsUnion() = default;
    ClientsUnion(const ClientsUnion&) = delete;
    ClientsUnion& operator=(const ClientsUnion&) = delete;

    // Its own slots first (tick and start packets), then every client in order, then the
    // game's queued events.
    int  handle(const SharedPtr<Packet>& packet) override;
    void on_game_tick(const SharedPtr<Tick>& tick) override;
    void on_game_start() override;

    // Takes the session's game (replacing another) and the self-ticking flag.
    void set_session(GameSession* session, bool self_ticking);
    void set_self_ticking(bool self_ticking) { self_ticking_ = self_ticking; }
    bool is_self_ticking() const { return self_ticking_; }
    void set_server_link(SharedPtr<ToServerLink>* link) { server_link_ = link; }
    SharedPtr<ToServerLink>* server_link() const { return server_link_; }

    void                                  add_client(const SharedPtr<Client>& client);
    const std::vector<SharedPtr<Client>>& clients() const { return clients_; }
    const SharedPtr<Game>&                game() const { return game_; }
    GameSession*                          session() const { return session_; }

    // ToServerGameInited over the server link.
    void send_inited();
    // Every queued game event to every client's on_event, oldest first.
    void dispatch_events();
    // Every client's on_calculate.
    void calculate();

    // Restarted, and the counter set to 0, whenever a tick is applied or the game starts.
    const Stopwatch& tick_clock() const { return tick_clock_; }
    int32_t          tick_clock_count() const { return tick_clock_count_; }

private:
    void restart_tick_clock_();

    std::vector<SharedPtr<Client>> clients_;
    bool                           self_ticking_ = false;
    SharedPtr<Game>                game_;
    GameSession*                   session_ = nullptr;
    SharedPtr<ToServerLink>*       server_link_ = nullptr;
    Stopwatch                      tick_clock_;
    int32_t                        tick_clock_count_ = 0;
};

}  // namespace orvel::ek
