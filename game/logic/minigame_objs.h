// The minigame objects: the settings and result of a minigame carried between a level script and
// the minigame screens of the in-game interface. While one holds its pause the game stands still.
#pragma once

#include <cstdint>

#include "game/logic/obj.h"

namespace orvel::ek {

// Shared by both minigames. Adding it to a game pauses that game once; set_shown(false) releases
// that pause once, however often it is called and only while the object is still in that game,
// so another holder's pause is never lowered. Removal releases nothing (the pause stays with the
// game): the screen (or the script) ends the minigame with set_shown(false) before. Not saved
// with the game.
class MinigameObj : public Obj {
public:
    MinigameObj() { set_saved(false); }
    ~MinigameObj() override = default;

    void on_add() override;      // pauses the game
    void on_update() override;   // leaves the game at once when removal was requested
    void on_remove() override { holds_pause_ = false; }

    void set_shown(bool shown);   // false resumes the game when this object still holds its pause
    bool is_shown() const { return shown_; }
    void remove() { remove_requested_ = true; }
    bool remove_requested() const { return remove_requested_; }
    bool holds_pause() const { return holds_pause_; }
    void set_success(bool success) { success_ = success; }
    bool success() const { return success_; }

private:
    bool shown_ = true;
    bool remove_requested_ = false;
    bool success_ = false;
    bool holds_pause_ = false;   // of the game it is in
};

// One bar of the bars minigame: five numbers and a flag, read by the minigame.
struct MinigameBar {
    int32_t values[5] = {0, 10, 0, 30, 0};
    int32_t flag = 1;
};

class BarsMinigameObj : public MinigameObj {
    ORVEL_STORED_TYPE("class orvel::ek::BarsMinigameObj")

    void    set_score(int32_t score) { score_ = score; }
    int32_t score() const { return score_; }
    void    set_time(int32_t time) { time_ = time; }
    int32_t time() const { return time_; }
    // index 0 to 2; others are ignored (bar() answers the first).
    void               set_bar(int index, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t flag);
    const MinigameBar& bar(int index) const;

private:
    int32_t     score_ = 0;
    int32_t     time_ = 3000;
    MinigameBar bars_[3];
};

class SkillsMinigameObj : public MinigameObj {
    ORVEL_STORED_TYPE("class orvel::ek::SkillsMinigameObj")

    void    set_points(int32_t points) { points_ = points; }
    int32_t points() const { return points_; }
    void    set_opened_time(int32_t time) { opened_time_ = time; }
    int32_t opened_time() const { return opened_time_; }
    void    set_closed_time(int32_t low, int32_t high) { closed_low_ = low, closed_high_ = high; }
    int32_t closed_time_low() const { return closed_low_; }
    int32_t closed_time_high() const { return closed_high_; }
    void    set_weapon_type(int32_t type) { weapon_type_ = type; }
    int32_t weapon_type() const { return weapon_type_; }

private:
    int32_t points_ = 6;
    int32_t opened_time_ = 500;
    int32_t closed_low_ = 2000;
    int32_t closed_high_ = 7000;
    int32_t weapon_type_ = 0;
};

}  // namespace orvel::ek
