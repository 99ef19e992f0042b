// What scripts ask of the game screen and the level's interface. The game screen stores its
// GameScreenRequests in its game under the name "game_screen"; the in-game interface answers
// the queries through a hook. Until they exist: no requests object, every query false.
#pragma once

#include <cstdint>
#include <functional>

namespace orvel::ek {

class Game;

// Requests the game screen serves on its next pass. Saving and restarting are allowed while
// their lock counts are 0.
struct GameScreenRequests {
    virtual ~GameScreenRequests() = default;
    bool    auto_save = false;
    bool    auto_load = false;
    int32_t saving_locks = 0;
    int32_t restart_locks = 0;
};

// The name of the game screen's requests among the game's named objects.
inline constexpr const char* game_screen_name = "game_screen";
// The game's requests object, or none.
GameScreenRequests* game_screen_requests(Game* game);

// The interface's state as level scripts see it; each answers false without an interface.
struct InterfaceQueries {
    std::function<bool()> objective_menu_active;
    std::function<bool()> inventory_window_active;
    std::function<bool()> interface_shown;
};
InterfaceQueries set_interface_queries(InterfaceQueries queries);   // returns the previous ones
bool objective_menu_active();
bool inventory_window_active();
bool interface_shown();

}  // namespace orvel::ek
