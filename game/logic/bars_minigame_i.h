// The bars minigame as the pause around its help screen sees it; the minigame of the in-game
// interface implements it.
#pragma once

#include <cstdint>

#include "foundation/time/stopwatch.h"

namespace orvel::ek {

class BarsMinigameI {
public:
    virtual ~BarsMinigameI() = default;

    // 0 before the first activation, 1 the start phase ("go" plays), 2 the game, 3 and 4 its end.
    virtual int32_t    state() const = 0;
    virtual Stopwatch& phase_watch() = 0;
    virtual Stopwatch& game_watch() = 0;
    // The "go" model control.
    virtual void hide_go() = 0;
    virtual void show_go() = 0;
    virtual void load_go_model() = 0;   // anew from its skin entry
};

// What pause keeps for resume; owned by the minigame, cleared at its construction.
struct BarsMinigamePause {
    bool     paused = false;
    uint64_t phase_ticks = 0;
    uint64_t game_ticks = 0;
};

// Before the help screen opens: freezes the minigame's time (nothing when paused already).
void bars_minigame_pause(BarsMinigameI& game, BarsMinigamePause& pause);
// Each time the minigame becomes the top screen again: the time paused does not count; in the
// start phase it begins again from its start (nothing when not paused).
void bars_minigame_resume(BarsMinigameI& game, BarsMinigamePause& pause);

}  // namespace orvel::ek
