// A client of the running level (the client interface is one): told of ticks, events and steps.
#pragma once

#include "foundation/core/shared_ptr.h"
#include "game/logic/game_event.h"
#include "game/logic/game_packets.h"

namespace orvel::ek {

class Game;
class GameSession;
class ToServerLink;

// The client watches the game through a weak handle: game() answers null once the game has
// been destroyed, so a client that outlives its session sees no game.
class Client : public ToClientGamePacketHandler {
public:
    Client() = default;
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void         on_game_tick(const SharedPtr<Tick>& tick) override { (void)tick; }
    void         on_game_start() override {}
    virtual void on_calculate() {}
    virtual void on_game_inited() {}
    virtual void on_event(const GameEvent& event) { (void)event; }

    Game*                    game() const;
    GameSession*             session() const { return session_; }
    SharedPtr<ToServerLink>* server_link() const { return server_link_; }

    // Set when the client joins a session.
    void join_(GameSession* session, const SharedPtr<Game>& game, SharedPtr<ToServerLink>* server_link);

private:
    void release_game_();

    GameSession*             session_ = nullptr;
    Game*                    game_ = nullptr;
    PtrRefs*                 game_refs_ = nullptr;  // holds a weak count only
    SharedPtr<ToServerLink>* server_link_ = nullptr;
};

}  // namespace orvel::ek
