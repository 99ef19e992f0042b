// Cost integrals over a way board: the cost field between cell centres and along segments.
#pragma once

#include <array>
#include <cstdint>

#include "game/movement/way2/map.h"

namespace orvel::ek::way2 {

// One of the 16 step directions (8 neighbours, 8 knight moves), counter-clockwise from +x, and
// row 16 for no incoming direction. A cell reached along d expands into the `count` directions
// from `first` on (modulo 16): within 90 degrees of d after a straight or diagonal step, within
// about 67 degrees after a knight move.
struct WayDirection {
    int32_t dx, dy;
    float   length;
    int32_t first, count;
};
using WayDirections = std::array<WayDirection, 17>;
const WayDirections& way_directions();  // filled once by init_way_directions
WayDirections        init_way_directions();

// The cost field of a board: cell (i, j)'s cost placed at the integer point (i, j) and
// interpolated bilinearly in between. All points are in cell coordinates.
class BoardCosts {
public:
    BoardCosts() = default;
    explicit BoardCosts(const Map& board) { bind(board); }
    void bind(const Map& board);

    // The interpolated cost at a point of the board.
    float   cost_at(float x, float y) const;
    // The cost integrated along the segment a-b (length in cells); exact for segments that
    // stay within one cell square or cross one middle grid line (spans up to 2 x 1), +infinity
    // for longer ones.
    float   segment_cost(Vec2 a, Vec2 b) const;
    // The same integral for one table step from the cell index along direction d; the step's
    // end must lie on the board.
    float   step_cost(int32_t cell, int32_t d) const
    {
        const Step&      s = steps_[size_t(d)];
        const Map::Cell* c = cells_ + cell;
        float            ends = c[0].cost + c[s.end].cost;
        if (s.shape == 0) return ends * 0.5f;
        float sides = c[s.side[0]].cost + c[s.side[1]].cost;
        if (s.shape == 1) return diagonal_ends * ends + diagonal_sides * sides;
        return knight_ends * ends + knight_sides * sides +
               knight_corners * (c[s.corner[0]].cost + c[s.corner[1]].cost);
    }
    // The index offset of direction d (dy x W + dx).
    int32_t offset(int32_t d) const { return steps_[size_t(d)].end; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    float   cost(int32_t cell) const { return cells_[cell].cost; }

    // Step weights: the exact integral of the bilinear field along one step.
    static const float diagonal_ends, diagonal_sides, knight_ends, knight_sides, knight_corners;

private:
    // Cells besides the two ends whose costs a step integrates.
    struct Step {
        int32_t end = 0;
        int32_t side[2] = {};
        int32_t corner[2] = {};
        int32_t shape = 0;  // 0 straight, 1 diagonal, 2 knight
    };
    float cell_cost(int32_t i, int32_t j) const { return cells_[j * width_ + i].cost; }
    float square_integral(Vec2 a, Vec2 b) const;

    const Map::Cell*     cells_ = nullptr;
    int32_t              width_ = 0, height_ = 0;
    std::array<Step, 16> steps_{};
};

}  // namespace orvel::ek::way2
