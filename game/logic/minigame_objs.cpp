/*
 * Pauses the game once when the object is added, gives that pause back on the first
 * set_shown(false), and leaves the game in an update after remove().
 */
#include "game/logic/minigame_objs.h"

#include "game/logic/game.h"

namespace orvel::ek {

void MinigameObj::on_add()
{
    game()->pause();
    holds_pause_ = true;
}

void MinigameObj::on_update()
{
    if (remove_requested_) game()->remove_object(this);
}

void MinigameObj::set_shown(bool shown)
{
    if (!shown && holds_pause_ && game()) {
        game()->resume();
        holds_pause_ = false;
    }
    shown_ = shown;
}

void BarsMinigameObj::set_bar(int index, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t flag)
{
    if (index < 0 || index > 2) return;
    bars_[index] = MinigameBar{{a, b, c, d, e}, flag};
}

const MinigameBar& BarsMinigameObj::bar(int index) const
{
    // An index such as 7 or -1 answers bar 0.
    return bars_[index >= 0 && index <= 2 ? index : 0];
}

}  // namespace orvel::ek
