// Cost integrals over a way board: the cost field between cell centres and along segments.
#include "game/movement/way2/board_costs.h"

#include <algorithm>
#include <cmath>

namespace orvel::ek::way2 {

namespace {

const float sqrt2 = float(std::sqrt(2.0));
const float sqrt5 = float(std::sqrt(5.0));

// Linear interpolation that reads only the end it lands on exactly (an infinite cost there
// gives infinity, not a product 0 x infinity).
float lerp(float a, float b, float t)
{
    if (t == 0) return a;
    if (t == 1) return b;
    return a * (1 - t) + b * t;
}

}  // namespace

// On a diagonal step the bilinear weight of an end integrates to 1/3 and that of a side cell to
// 1/6, times the length sqrt(2). Knight weights are integrated half by half, as the step crosses a
// grid line in its middle. Each weight applies to two cells, so a set adds up to the step length:
// for a knight 2 x (5 + 6 + 1) / 24 = 1, times sqrt(5).
const float BoardCosts::diagonal_ends = float(std::sqrt(2.0) / 3);
const float BoardCosts::diagonal_sides = float(std::sqrt(2.0) / 6);
const float BoardCosts::knight_ends = float(5 * std::sqrt(5.0) / 24);
const float BoardCosts::knight_sides = float(std::sqrt(5.0) / 4);
const float BoardCosts::knight_corners = float(std::sqrt(5.0) / 24);

// ---- init_way_directions ----
WayDirections init_way_directions()
{
    const int32_t steps[16][2] = {{1, 0},  {2, 1},   {1, 1},   {1, 2},  {0, 1},  {-1, 2},
                                  {-1, 1}, {-2, 1},  {-1, 0},  {-2, -1}, {-1, -1}, {-1, -2},
                                  {0, -1}, {1, -2},  {1, -1},  {2, -1}};
    WayDirections table{};
    for (int32_t d = 0; d < 16; ++d) {
        bool knight = d % 2 == 1;
        bool diagonal = d % 4 == 2;
        // Even rows are the 8 neighbours and odd rows the knight moves. Adding 12 or 13 modulo 16
        // steps back 4 or 3 rows without going negative: d = 0 gives rows 12 to 4, (0, -1) through
        // (0, 1), and d = 1 gives rows 14 to 4. Reordering the steps breaks this arithmetic.
        table[size_t(d)] = {steps[d][0], steps[d][1], knight ? sqrt5 : (diagonal ? sqrt2 : 1.0f),
                            knight ? (d + 13) % 16 : (d + 12) % 16, knight ? 7 : 9};
    }
    table[16] = {0, 0, 0, 0, 16};
    return table;
}

const WayDirections& way_directions()
{
    static const WayDirections table = init_way_directions();
    return table;
}

// ---- BoardCosts::bind ----
void BoardCosts::bind(const Map& board)
{
    // Only a pointer into the board's cells is kept, so the board must outlive this object. Bind
    // again if its storage moves or its width changes, since the offsets below depend on the
    // width.
    cells_ = board.cells().data();
    width_ = board.width();
    height_ = board.height();
    const WayDirections& directions = way_directions();
    auto at = [&](int32_t dx, int32_t dy) { return dy * width_ + dx; };
    for (int32_t d = 0; d < 16; ++d) {
        const WayDirection& w = directions[size_t(d)];
        Step&               s = steps_[size_t(d)];
        // With a width of 10, the step (2, 1) gets end 12, sides 1 and 11, and corners 2 and 10.
        s.end = at(w.dx, w.dy);
        if (w.dx == 0 || w.dy == 0) {
            s.shape = 0;
        } else if (std::abs(w.dx) == std::abs(w.dy)) {
            s.shape = 1;
            s.side[0] = at(w.dx, 0);
            s.side[1] = at(0, w.dy);
        } else {
            s.shape = 2;
            if (std::abs(w.dx) == 2) {  // the two cells beside the middle of the step
                s.side[0] = at(w.dx / 2, 0);
                s.side[1] = at(w.dx / 2, w.dy);
            } else {
                s.side[0] = at(0, w.dy / 2);
                s.side[1] = at(w.dx, w.dy / 2);
            }
            s.corner[0] = at(w.dx, 0);  // the two far corners of the 2 x 3 block
            s.corner[1] = at(0, w.dy);
        }
    }
}

// ---- BoardCosts::cost_at ----
float BoardCosts::cost_at(float x, float y) const
{
    int32_t i = std::clamp(int32_t(std::floor(x)), 0, width_ - 1);
    int32_t j = std::clamp(int32_t(std::floor(y)), 0, height_ - 1);
    // On the last column or row the second cell falls back to the first, so a point on that border
    // reads nothing past the board.
    int32_t i1 = std::min(i + 1, width_ - 1), j1 = std::min(j + 1, height_ - 1);
    float   fx = x - float(i), fy = y - float(j);
    return lerp(lerp(cell_cost(i, j), cell_cost(i1, j), fx),
                lerp(cell_cost(i, j1), cell_cost(i1, j1), fx), fy);
}

// ---- BoardCosts::square_integral ----
// Along a line the bilinear field is a quadratic, which Simpson's rule integrates exactly.
float BoardCosts::square_integral(Vec2 a, Vec2 b) const
{
    Vec2 m((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    return (b - a).length() *
           (cost_at(a.x, a.y) + 4 * cost_at(m.x, m.y) + cost_at(b.x, b.y)) / 6;
}

// ---- BoardCosts::segment_cost ----
float BoardCosts::segment_cost(Vec2 a, Vec2 b) const
{
    // The spans count the grid squares touched per axis: x from 0.5 to 1.5 gives 2 - 0 = 2, while
    // a constant x = 3 gives 0.
    float span_x = std::ceil(std::max(a.x, b.x)) - std::floor(std::min(a.x, b.x));
    float span_y = std::ceil(std::max(a.y, b.y)) - std::floor(std::min(a.y, b.y));
    if (span_x == 0 && span_y == 0) return 0;
    if ((span_x == 1 && span_y == 0) || (span_x == 0 && span_y == 1)) {
        Vec2 m((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        // Along a grid line the field is linear within one square, so the midpoint cost times the
        // length is already exact.
        return cost_at(m.x, m.y) * (b - a).length();
    }
    if (span_x == 1 && span_y == 1) return square_integral(a, b);
    if ((span_x == 2 && span_y == 1) || (span_x == 1 && span_y == 2)) {
        // Cut where the segment crosses the middle grid line.
        Vec2 cut;
        if (span_x == 2) {
            // A span of 2 means the ends differ on this axis, so the division is never by zero.
            // From (0.5, 0) to (1.5, 1) the line is x = 1, t is 0.5 and the cut is (1, 0.5).
            float line = std::floor(std::min(a.x, b.x)) + 1;
            float t = (line - a.x) / (b.x - a.x);
            cut = {line, a.y + (b.y - a.y) * t};
        } else {
            float line = std::floor(std::min(a.y, b.y)) + 1;
            float t = (line - a.y) / (b.y - a.y);
            cut = {a.x + (b.x - a.x) * t, line};
        }
        return square_integral(a, cut) + square_integral(cut, b);
    }
    return INFINITY;
}

}  // namespace orvel::ek::way2
