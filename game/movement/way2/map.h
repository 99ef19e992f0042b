// The way board: a grid of square cells with height and movement cost, searched for ways.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/box2.h"
#include "foundation/math/vector.h"

namespace orvel::io {
class IStream;
}

namespace orvel::ek::way2 {

using Vec2 = math::Vector2<float>;

// Cell (i, j) has its centre at (origin x + i x cell size, origin y + j x cell size); cells are
// stored row by row (index j x W + i). A cost of 1.0 is free ground, obstacles add to it.
//
// Stored form: cell size, origin x, origin y, four further floats; W, H, count (int32); then
// count cells of 12 bytes (height in cell units, cost: floats; spare: int32). A header whose
// count is not W x H, with W or H below 1, W x H above max_cells, or a cell size that is not a
// finite number above 0 fails the stream before anything is allocated; so does a cell whose
// height or cost is no number.
class Map {
public:
    struct Cell {
        float   height = 0;  // in cell units: world height = height x cell size
        float   cost = 1.0f;
        int32_t spare = -1;
    };
    static constexpr int64_t max_cells = int64_t(4096) * 4096;

    Map() = default;
    virtual ~Map() = default;
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    void load(io::IStream& stream);

    math::Dimensions2<int32_t> size() const { return {width_, height_}; }
    int32_t                    width() const { return width_; }
    int32_t                    height() const { return height_; }
    int32_t                    count() const { return count_; }
    float                      cell_size() const { return cell_size_; }
    Vec2                       origin() const { return origin_; }
    const float*               extra() const { return extra_; }  // the four further floats

    std::vector<Cell>&       cells() { return cells_; }
    const std::vector<Cell>& cells() const { return cells_; }

    // A world point in cell coordinates.
    Vec2    cell_coordinates(Vec2 world) const;
    // The world point of cell index k (a cell of the board): its centre and its world height.
    Vector3 cell_point(int32_t k) const;

private:
    float             cell_size_ = 1.0f;
    Vec2              origin_;
    float             extra_[4] = {};
    int32_t           width_ = 0, height_ = 0, count_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace orvel::ek::way2
