// The way board: a grid of square cells with height and movement cost, searched for ways.
#include "game/movement/way2/map.h"

#include <cmath>
#include <cstdio>

#include "foundation/core/error_info.h"
#include "foundation/io/object_stream.h"

namespace orvel::ek::way2 {

namespace {

void fail(io::IStream& stream, const char* text)
{
    TextualErrorInfo detail(text);
    stream.add_failure_(io::state_fail, &detail);
}

}  // namespace

// ---- Map::load ----
void Map::load(io::IStream& stream)
{
    // The header goes into locals first, so a header that fails to read or is refused leaves the
    // board as it was.
    float   cell_size = 0, origin_x = 0, origin_y = 0, extra[4] = {};
    int32_t width = 0, height = 0, count = 0;
    stream.read_float(cell_size);
    stream.read_float(origin_x);
    stream.read_float(origin_y);
    for (float& value : extra) stream.read_float(value);
    stream.read_int32(width);
    stream.read_int32(height);
    stream.read_int32(count);
    if (stream.fail()) return;

    char text[160];
    if (!std::isfinite(cell_size) || !(cell_size > 0)) {
        std::snprintf(text, sizeof text, "Way board with the cell size %g.", double(cell_size));
        return fail(stream, text);
    }
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match a count
    // of 0, but here it is 4294967296 and is refused.
    if (width < 1 || height < 1 || int64_t(width) * height != count || count > max_cells) {
        std::snprintf(text, sizeof text,
                      "Way board of %d x %d cells with the count %d (at most %lld cells).",
                      int(width), int(height), int(count), (long long)max_cells);
        return fail(stream, text);
    }

    cell_size_ = cell_size;
    origin_ = {origin_x, origin_y};
    for (int i = 0; i < 4; ++i) extra_[i] = extra[i];
    width_ = width;
    height_ = height;
    count_ = count;
    cells_.assign(size_t(count), Cell{});
    // The cells are read as raw bytes straight into the vector, so the struct must have exactly
    // the stored size.
    static_assert(sizeof(Cell) == 12);
    if (stream.rdstate() & ~io::state_skipped) return fail(stream, "Way board without its cells.");

    // Cut-short cell data fills the cells it covers; the others keep their initial values.
    size_t read = stream.read_some(cells_.data(), size_t(count) * sizeof(Cell));
    // Rounded up so that a cell filled only in part is checked too: 30 bytes read give (30 + 11) /
    // 12 = 3 cells.
    size_t covered = (read + sizeof(Cell) - 1) / sizeof(Cell);
    for (size_t k = 0; k < covered; ++k) {
        // Only NaN is refused; an infinite height or cost passes. The cells already read stay in
        // the board after the failure.
        if (std::isnan(cells_[k].height) || std::isnan(cells_[k].cost)) {
            std::snprintf(text, sizeof text, "Way board cell %u without a number.", unsigned(k));
            return fail(stream, text);
        }
    }
}

// ---- Map::cell_coordinates ----
Vec2 Map::cell_coordinates(Vec2 world) const
{
    return {(world.x - origin_.x) / cell_size_, (world.y - origin_.y) / cell_size_};
}

// ---- Map::cell_point ----
Vector3 Map::cell_point(int32_t k) const
{
    // On a board 10 cells wide, index 23 is column 3 of row 2. An empty board has width 0 and
    // would divide by zero, so k must be a real cell.
    return {origin_.x + float(k % width_) * cell_size_, origin_.y + float(k / width_) * cell_size_,
            cells_[size_t(k)].height * cell_size_};
}

}  // namespace orvel::ek::way2
