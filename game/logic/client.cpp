// A client of the running level.
#include "game/logic/client.h"

namespace orvel::ek {

// Joining takes one weak count on the game's reference block; rejoining or destruction gives it
// back.
Client::~Client()
{
    release_game_();
}

Game* Client::game() const
{
    // The weak count keeps the block readable after the game dies.
    return game_refs_ && game_refs_->strong > 0 ? game_ : nullptr;
}

void Client::join_(GameSession* session, const SharedPtr<Game>& game, SharedPtr<ToServerLink>* server_link)
{
    release_game_();
    session_ = session;
    game_ = game.get();
    game_refs_ = game.block();
    if (game_refs_) ++game_refs_->weak;
    server_link_ = server_link;
}

void Client::release_game_()
{
    PtrRefs* refs = game_refs_;
    // Cleared before the release, so a repeated call does nothing.
    game_refs_ = nullptr;
    game_ = nullptr;
    if (refs) refs->release_weak();
}

}  // namespace orvel::ek
