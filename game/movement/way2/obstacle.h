// Way obstacles: patterns of cost that are added to a board while attached.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movement/way2/map.h"

namespace orvel::ek::way2 {

// Something that changes a board's costs while attached to it. The owner attaches it, moves it
// with set_pose and detaches it before it is destroyed, or before its board goes.
class Obstacle {
public:
    virtual ~Obstacle() = default;
    virtual void apply() = 0;   // adds the obstacle to its board
    virtual void remove() = 0;  // takes it off again
    virtual void update() = 0;  // refreshes after a change of pose

    void attach(Map* board);  // moves the obstacle to the board (nothing for its own board)
    void detach();
    void set_pose(float x, float y, float angle);

    Map*  board() const { return board_; }
    float x() const { return x_; }
    float y() const { return y_; }
    float angle() const { return angle_; }

protected:
    Map*  board_ = nullptr;  // none while detached
    float x_ = 0, y_ = 0;    // world
    float angle_ = 0;        // radians
};

// A grid of values in board cells relative to the obstacle's position, row by row.
struct Pattern {
    float              cell_width = 1.0f, cell_height = 1.0f;
    float              first_x = 0, first_y = 0;  // centre of the first cell
    float              min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    int32_t            nx = 0, ny = 0;
    std::vector<float> values;

    // nx x ny cells over the rectangle, every value `fill` (no cells for a count below 1).
    void   reset(float min_x, float min_y, float max_x, float max_y, int32_t nx, int32_t ny,
                 float fill);
    float& at(int32_t i, int32_t j) { return values[size_t(j) * size_t(nx) + size_t(i)]; }
};

// An obstacle made of a pattern placed on the board: pattern value (0, 0) lands on the board
// cell `placement`. Applying adds the pattern's overlap with the board to the costs, removing
// subtracts the same values.
//
// Invariants: `applied_` tells whether the values are on the board; the clip always belongs to
// the board and placement it was computed for, and never reaches outside either grid.
class BoardObstacle : public Obstacle {
public:
    static constexpr int32_t no_placement = INT32_MIN;

    void apply() override;
    void remove() override;
    void update() override;

    // Takes the obstacle off its board and hands out the pattern for writing; the owner then
    // resets it and calls update.
    Pattern& edit_pattern();

    const Pattern& pattern() const { return pattern_; }
    int32_t        placement_x() const { return placement_x_; }
    int32_t        placement_y() const { return placement_y_; }
    bool           applied() const { return applied_; }

protected:
    // Makes the pattern and the placement current; removes the obstacle when either changes.
    virtual void prepare() = 0;
    // Stores a new placement, taking the obstacle off the board first when it moves.
    void         place_(int32_t x, int32_t y);

    Pattern pattern_;
    int32_t placement_x_ = no_placement, placement_y_ = no_placement;
    bool    pattern_dirty_ = true;
    bool    placement_dirty_ = true;
    bool    applied_ = false;

private:
    struct Clip {
        const Map* board = nullptr;
        int32_t    width = 0, height = 0;  // of the board when computed
        int32_t    board_index = 0, pattern_index = 0, columns = 0, rows = 0;
    };
    void compute_clip_();
    bool clip_current_() const;
    void add_pattern_(float sign);

    Clip clip_;
};

// Rounds half away from zero to a cell index, saturating far outside any board (a value that
// is no number lands there too).
int32_t round_cell(double value);

}  // namespace orvel::ek::way2
