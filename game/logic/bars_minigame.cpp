/*
 * Saves the elapsed ticks of both stopwatches on pause and writes them back on resume, so the time
 * between does not count. The paused flag pairs the calls.
 */
#include "game/logic/bars_minigame_i.h"

namespace orvel::ek {

void bars_minigame_pause(BarsMinigameI& game, BarsMinigamePause& pause)
{
    if (pause.paused) return;
    pause.paused = true;
    pause.phase_ticks = game.phase_watch().elapsed();
    pause.game_ticks = game.game_watch().elapsed();
    game.hide_go();
}

void bars_minigame_resume(BarsMinigameI& game, BarsMinigamePause& pause)
{
    if (!pause.paused) return;
    pause.paused = false;
    game.phase_watch().set_elapsed(pause.phase_ticks);
    game.game_watch().set_elapsed(pause.game_ticks);
    if (game.state() == 1) {
        game.show_go();
        game.load_go_model();
        // Replaces the phase ticks restored above, because the start phase replays from zero.
        game.phase_watch().set_elapsed(0);
    }
}

}  // namespace orvel::ek
