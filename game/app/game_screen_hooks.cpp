/*
 * Finds the game screen's requests by name in a game, and answers three interface questions
 * through replaceable queries, with false for one that is unset.
 */
#include "game/app/game_screen_hooks.h"

#include <utility>

#include "game/logic/game.h"

namespace orvel::ek {

namespace {

InterfaceQueries g_queries;

bool ask_(const std::function<bool()>& query) { return query && query(); }

}  // namespace

GameScreenRequests* game_screen_requests(Game* game)
{
    // The cast checks nothing at run time, so only a GameScreenRequests may be stored under this
    // name.
    return game ? static_cast<GameScreenRequests*>(game->named_object(game_screen_name)) : nullptr;
}

InterfaceQueries set_interface_queries(InterfaceQueries queries) { return std::exchange(g_queries, std::move(queries)); }
bool objective_menu_active() { return ask_(g_queries.objective_menu_active); }
bool inventory_window_active() { return ask_(g_queries.inventory_window_active); }
bool interface_shown() { return ask_(g_queries.interface_shown); }

}  // namespace orvel::ek
