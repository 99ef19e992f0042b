// The session of a running level: its game, the in-process server and the clients.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/core/shared_ptr.h"

namespace orvel::ek {

class Client;
class ClientsUnion;
class Game;
class LinkOwner;
class Server;
class ToServerLink;
struct LevelRecord;

// Created with its game and a self-ticking client union; attaching a server stops the union
// from ticking the shared game. Destroyed in the order: union (and its clients), server, game.
class GameSession {
public:
    GameSession();
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    void attach_server(const SharedPtr<Server>& server);
    void set_server_link(SharedPtr<ToServerLink>* link);
    // Stored as the server's link owner when a server is attached.
    void set_link_owner(LinkOwner* owner);
    // Joins the client to the union (server link, weak game, session), then its on_game_inited.
    void add_client(const SharedPtr<Client>& client);

    // Creates the level, then reports the game inited and passes its events to the clients.
    void start_level(const LevelRecord& record);
    // The same report and events for a game just loaded.
    void resume_loaded();
    void start_server();
    // The server's calculate (when attached), then the clients' calculate.
    void step(uint64_t elapsed_ms);

    const SharedPtr<Game>&   game() const { return game_; }
    const SharedPtr<Server>& server() const { return server_; }
    ClientsUnion&            clients() { return *clients_; }

private:
    SharedPtr<Game>               game_;
    SharedPtr<Server>             server_;
    std::unique_ptr<ClientsUnion> clients_;
};

}  // namespace orvel::ek
