// The clients of a running level as one packet handler.
#include "game/logic/clients_union.h"

#include "game/logic/client.h"
#include "game/logic/game.h"
#include "game/logic/game_session.h"
#include "game/logic/links.h"

namespace orvel::ek {

// Clients may join while a packet is handed round: indexes stay valid where iterators would not.
int ClientsUnion::handle(const SharedPtr<Packet>& packet)
{
    if (!packet) return 0;
    int result = packet->accept(*this);
    for (size_t i = 0; i < clients_.size(); ++i) {
        SharedPtr<Client> client = clients_[i];
        client->handle(packet);
    }
    dispatch_events();
    return result;
}

void ClientsUnion::on_game_tick(const SharedPtr<Tick>& tick)
{
    if (!self_ticking_ || !game_) return;
    game_->tick();
    if (tick && !tick->actions.empty()) game_->apply_actions(tick->actions.data(), tick->actions.size());
    game_->process_removals();
    restart_tick_clock_();
}

void ClientsUnion::on_game_start()
{
    if (self_ticking_ && game_) game_->start();
    restart_tick_clock_();
}

void ClientsUnion::set_session(GameSession* session, bool self_ticking)
{
    session_ = session;
    game_ = session ? session->game() : SharedPtr<Game>();
    self_ticking_ = self_ticking;
}

void ClientsUnion::add_client(const SharedPtr<Client>& client)
{
    if (client) clients_.push_back(client);
}

// Without a server link the packet has nowhere to go.
void ClientsUnion::send_inited()
{
    if (server_link_ && *server_link_) (*server_link_)->send(make_game_inited());
}

void ClientsUnion::dispatch_events()
{
    if (!game_) return;
    GameEvent event;
    while (game_->pop_event(event)) {
        for (size_t i = 0; i < clients_.size(); ++i) {
            SharedPtr<Client> client = clients_[i];
            client->on_event(event);
        }
    }
}

void ClientsUnion::calculate()
{
    for (size_t i = 0; i < clients_.size(); ++i) {
        SharedPtr<Client> client = clients_[i];
        client->on_calculate();
    }
}

void ClientsUnion::restart_tick_clock_()
{
    tick_clock_.restart();
    tick_clock_count_ = 0;
}

}  // namespace orvel::ek
