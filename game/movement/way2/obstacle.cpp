// Way obstacles: patterns of cost that are added to a board while attached.
#include "game/movement/way2/obstacle.h"

#include <algorithm>
#include <cmath>

namespace orvel::ek::way2 {

// ---- round_cell ----
int32_t round_cell(double value)
{
    constexpr double far = 1 << 30;
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // branch and never reaches the integer conversion.
    if (!(value > -far)) return -(1 << 30);
    if (value > far) return 1 << 30;
    return int32_t(std::round(value));
}

// ---- Obstacle ----
void Obstacle::attach(Map* board)
{
    if (board == board_) return;
    // The removal has to come while board_ still names the old board, because remove subtracts the
    // values from whatever board_ points to.
    if (board_) remove();
    board_ = board;
    if (board_) apply();
}

void Obstacle::detach()
{
    if (board_) remove();
    board_ = nullptr;
}

void Obstacle::set_pose(float x, float y, float angle)
{
    x_ = x;
    y_ = y;
    angle_ = angle;
    update();
}

// ---- Pattern::reset ----
void Pattern::reset(float min_x_, float min_y_, float max_x_, float max_y_, int32_t nx_,
                    int32_t ny_, float fill)
{
    values.clear();
    values.shrink_to_fit();
    // The rectangle is split evenly and positions refer to cell centres: 4 cells from -1 to 1 are
    // 0.5 wide, with the first centre at -0.75.
    cell_width = (max_x_ - min_x_) / float(nx_);
    cell_height = (max_y_ - min_y_) / float(ny_);
    first_x = min_x_ + cell_width / 2;
    first_y = min_y_ + cell_height / 2;
    min_x = min_x_;
    min_y = min_y_;
    max_x = max_x_;
    max_y = max_y_;
    nx = std::max(nx_, 0);
    ny = std::max(ny_, 0);
    values.assign(size_t(nx) * size_t(ny), fill);
}

// ---- BoardObstacle: clip ----
// The overlap of the pattern placed at the placement with the board, in 64-bit arithmetic so
// that no placement overflows; columns or rows of 0 apply nothing.
void BoardObstacle::compute_clip_()
{
    // The fresh clip has 0 columns and rows, so the early return below leaves a clip that
    // add_pattern_ loops over without touching a cell.
    clip_ = Clip{board_, board_->width(), board_->height()};
    int64_t px = placement_x_, py = placement_y_;
    int64_t ex = px + pattern_.nx, ey = py + pattern_.ny;
    int64_t columns = pattern_.nx, rows = pattern_.ny, column_offset = 0, row_offset = 0;
    // A pattern 5 wide placed at -2 ends at 3: its first 2 columns are skipped and the other 3
    // land on board columns 0 to 2.
    if (px < 0) {
        column_offset = -px;
        columns = ex;
        px = 0;
    }
    if (py < 0) {
        row_offset = -py;
        rows = ey;
        py = 0;
    }
    // The overhang at the far side comes off what is left: 5 columns placed at 8 on a board 10
    // wide end at 13, so 2 remain.
    if (ex > clip_.width) columns -= ex - clip_.width;
    if (ey > clip_.height) rows -= ey - clip_.height;
    if (columns <= 0 || rows <= 0) return;
    clip_.columns = int32_t(columns);
    clip_.rows = int32_t(rows);
    clip_.board_index = int32_t(py * clip_.width + px);
    clip_.pattern_index = int32_t(row_offset * pattern_.nx + column_offset);
}

// A board that was reloaded or resized since the clip was made needs a new one.
bool BoardObstacle::clip_current_() const
{
    return clip_.board == board_ && board_->width() == clip_.width &&
           board_->height() == clip_.height &&
           int64_t(board_->cells().size()) == int64_t(clip_.width) * clip_.height;
}

void BoardObstacle::add_pattern_(float sign)
{
    if (!clip_current_()) compute_clip_();
    std::vector<Map::Cell>& cells = board_->cells();
    for (int32_t r = 0; r < clip_.rows; ++r) {
        Map::Cell*   row = &cells[size_t(clip_.board_index) + size_t(r) * size_t(clip_.width)];
        const float* values =
            &pattern_.values[size_t(clip_.pattern_index) + size_t(r) * size_t(pattern_.nx)];
        for (int32_t c = 0; c < clip_.columns; ++c) row[c].cost += sign * values[c];
    }
}

// ---- BoardObstacle::apply ----
void BoardObstacle::apply()
{
    // The check of applied_ keeps a second call from adding the same values twice.
    if (!board_ || applied_) return;
    if (pattern_dirty_) {
        prepare();
        pattern_dirty_ = false;
    }
    // Tested after prepare, which can itself move the placement and set this flag.
    if (placement_dirty_) {
        compute_clip_();
        placement_dirty_ = false;
    }
    add_pattern_(1.0f);
    applied_ = true;
}

// ---- BoardObstacle::remove ----
void BoardObstacle::remove()
{
    if (!board_ || !applied_) return;
    add_pattern_(-1.0f);
    applied_ = false;
}

// ---- BoardObstacle::update ----
void BoardObstacle::update()
{
    // Set before the board is checked, so that an obstacle moved while detached prepares itself in
    // apply when it is next attached.
    pattern_dirty_ = true;
    if (!board_) return;
    prepare();
    pattern_dirty_ = false;
    if (placement_dirty_) {
        compute_clip_();
        placement_dirty_ = false;
    }
    // prepare takes the obstacle off only when something changed; if it is still applied, its
    // values on the board are already right.
    if (!applied_) apply();
}

// ---- BoardObstacle::edit_pattern ----
Pattern& BoardObstacle::edit_pattern()
{
    // The old values must be subtracted before the caller overwrites them, since remove reads them
    // from the pattern itself. The clip is marked stale because a new pattern size changes it even
    // at the same placement.
    remove();
    placement_dirty_ = true;
    return pattern_;
}

// ---- BoardObstacle::place_ ----
void BoardObstacle::place_(int32_t x, int32_t y)
{
    if (x == placement_x_ && y == placement_y_) return;
    // Taken off before the new placement is stored, because add_pattern_ may recompute the clip
    // from the placement and would then subtract from the wrong cells.
    remove();
    placement_x_ = x;
    placement_y_ = y;
    placement_dirty_ = true;
}

}  // namespace orvel::ek::way2
