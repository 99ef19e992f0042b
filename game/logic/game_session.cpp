// The session of a running level.
#include "game/logic/game_session.h"

#include "game/logic/client.h"
#include "game/logic/clients_union.h"
#include "game/logic/game.h"
#include "game/logic/level.h"
#include "game/logic/server.h"

namespace orvel::ek {

GameSession::GameSession() : game_(new Game), clients_(std::make_unique<ClientsUnion>())
{
    clients_->set_session(this, true);
}

GameSession::~GameSession()
{
    // The union goes first because it was given a plain pointer to this session and its clients
    // were joined to the game. The destructor has to be defined in this file, since the header
    // only forward-declares ClientsUnion.
    clients_.reset();
    server_.reset();
    game_.reset();
}

void GameSession::attach_server(const SharedPtr<Server>& server)
{
    server_ = server;
    if (server_) server_->set_game(game_);
    // Attaching a null server detaches the old one and hands the ticking back to the union.
    clients_->set_self_ticking(!server_);
}

void GameSession::set_server_link(SharedPtr<ToServerLink>* link)
{
    clients_->set_server_link(link);
}

void GameSession::set_link_owner(LinkOwner* owner)
{
    // Without a server the owner is dropped, not kept for later, so attach_server has to come
    // first.
    if (server_) server_->set_link_owner(owner);
}

void GameSession::add_client(const SharedPtr<Client>& client)
{
    if (!client) return;
    clients_->add_client(client);
    client->join_(this, game_, clients_->server_link());
    // Called after join_, so the client already has its session, game and link.
    client->on_game_inited();
}

void GameSession::start_level(const LevelRecord& record)
{
    game_->create_level(record);
    resume_loaded();
}

void GameSession::resume_loaded()
{
    clients_->send_inited();
    clients_->dispatch_events();
}

void GameSession::start_server()
{
    if (server_) server_->start();
}

void GameSession::step(uint64_t elapsed_ms)
{
    // The server runs first, so the clients' calculate follows the server's work of the same step.
    if (server_) server_->calculate(elapsed_ms);
    clients_->calculate();
}

}  // namespace orvel::ek
