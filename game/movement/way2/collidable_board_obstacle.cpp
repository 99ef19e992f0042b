// A board obstacle that rasterises a 2D outline into its pattern.
#include "game/movement/way2/collidable_board_obstacle.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/log_channel.h"
#include "foundation/io/arc_stream.h"
#include "game/movement/cls2/collider.h"
#include "game/movement/geometry/plane_geometry.h"

namespace orvel::ek::way2 {

namespace {

LogChannel& way_log()
{
    static LogChannel channel("way2", log_warning_bit);
    return channel;
}

// Per axis 0.5 when twice the cell coordinate rounds (half away from zero) to an odd number.
Vec2 half_cell_offset(Vec2 b)
{
    auto axis = [](float v) {
        // Works for negative coordinates too, where fmod gives -1 for odd values. Examples: 3.2
        // doubles and rounds to 6 and gives 0, 3.3 to 7 and gives 0.5, 3.8 to 8 and gives 0.
        return std::fmod(std::round(2 * double(v)), 2.0) != 0 ? 0.5f : 0.0f;
    };
    return {axis(b.x), axis(b.y)};
}

// The smallest and greatest x and y of the primitives' world boxes, as they are: a box of
// centre and half extents made of them would round its edges. False without primitives.
bool primitive_extremes(const cls2::Collidable& shape, Vec2& min, Vec2& max)
{
    min = {INFINITY, INFINITY};
    max = {-INFINITY, -INFINITY};
    cls2::Collidable::Node* node = shape.root();
    if (!node) return false;
    for (; node; node = cls2::Collidable::next(node)) {
        cls2::Box box = node->primitive->bounds();
        min = {std::min(min.x, box.min_x()), std::min(min.y, box.min_y())};
        max = {std::max(max.x, box.max_x()), std::max(max.y, box.max_y())};
    }
    return true;
}

}  // namespace

// ---- CollidableBoardObstacle::CollidableBoardObstacle ----
CollidableBoardObstacle::CollidableBoardObstacle(const std::string& path, float weight)
    : shape_(std::make_unique<cls2::Collidable>()), weight_(weight)
{
    io::IArcStream stream(path.c_str());
    shape_->load(stream);
}

CollidableBoardObstacle::CollidableBoardObstacle(io::IStream& stream, float weight)
    : shape_(std::make_unique<cls2::Collidable>()), weight_(weight)
{
    shape_->load(stream);
}

CollidableBoardObstacle::~CollidableBoardObstacle() = default;

// ---- CollidableBoardObstacle::prepare ----
void CollidableBoardObstacle::prepare()
{
    if (!shape_) return;
    Vec2  b = board_->cell_coordinates({x_, y_});
    Vec2  sub_cell = half_cell_offset(b);
    float delta = math::reduce_angle(angle_ - shape_->angle());
    // The pattern is reused while the half-cell offset stays the same and the turn since it was
    // made is within tolerance; then only its place on the board is worked out anew.
    if (!rasterised_ || std::fabs(delta) > angle_tolerance_ || !(sub_cell == sub_cell_)) {
        rasterise_(sub_cell);
        // The shape has just taken the new angle, so the old difference must not be applied to the
        // fresh pattern's origin.
        delta = math::reduce_angle(angle_ - shape_->angle());
    }
    // The offset leads from the obstacle's position to pattern cell (0, 0). With b.x = 10.5, a
    // half-cell offset of 0.5 and x0 = -2 it is -2.5, which puts the pattern at column 8.
    Vec2 offset = origin_offset_;
    offset.rotate(delta);
    place_(round_cell(double(b.x + offset.x)), round_cell(double(b.y + offset.y)));
}

// ---- CollidableBoardObstacle::rasterise_ ----
void CollidableBoardObstacle::rasterise_(Vec2 sub_cell)
{
    // Comes before the pattern is cleared, so that remove() still sees the old one.
    remove();
    placement_dirty_ = true;
    pattern_ = Pattern{};
    rasterised_ = false;

    const float size = board_->cell_size();
    sub_cell_ = sub_cell;
    // The shape is rasterised near the origin, shifted only by the half-cell offset. The pattern
    // therefore doesn't depend on where on the board the obstacle stands.
    shape_->set_position(sub_cell.scaled(size));
    shape_->set_angle(angle_);

    Vec2 min, max;
    if (!primitive_extremes(*shape_, min, max)) return;
    // Cell centres lie at whole coordinates. With a cell size of 1, extremes of -1.2 and 1.2 give
    // x0 = -2, x1 = 2 and 5 columns. Cells outside this range are at least 1.5 cells from the
    // extremes, beyond the reach of the 0.6 probe below.
    double x0 = std::floor(double(min.x / size - 0.5f));
    double y0 = std::floor(double(min.y / size - 0.5f));
    double x1 = std::ceil(double(max.x / size + 0.5f));
    double y1 = std::ceil(double(max.y / size + 0.5f));
    double columns = x1 - x0 + 1, rows = y1 - y0 + 1;
    const double allowed = double(std::max<int64_t>(board_->count(), least_pattern_cap));
    // Checked in double, before the casts to int32_t, so huge or infinite outlines are turned away
    // without overflowing.
    if (!std::isfinite(columns * rows) || columns * rows > allowed) {
        // rasterised_ stays false here, so each later prepare() tries again; the flag keeps that
        // from repeating the log entry.
        if (!warned_)
            way_log().entry() << "Outline of " << columns << " x " << rows
                              << " cells is larger than its way board allows; it blocks nothing."
                              << std::endl;
        warned_ = true;
        return;
    }
    pattern_.reset(0, 0, 1, 1, int32_t(columns), int32_t(rows), 0);

    float cx = std::max(std::fabs(sub_cell.x - float(x1)), std::fabs(sub_cell.x - float(x0)));
    float cy = std::max(std::fabs(sub_cell.y - float(y1)), std::fabs(sub_cell.y - float(y0)));
    // Turning by this angle moves the pattern's farthest corner by about half a cell at most: with
    // cx = 3 and cy = 4 the radius is 5, the tolerance 0.1 and the shift 5 x 0.1 = 0.5.
    angle_tolerance_ = 1 / (2 * std::sqrt(cx * cx + cy * cy));
    origin_offset_ = {float(x0) - sub_cell.x, float(y0) - sub_cell.y};

    cls2::DefaultCollider collider;
    const float           left = float(x0) * size, bottom = float(y0) * size;
    for (cls2::Collidable::Node* node = shape_->root(); node; node = cls2::Collidable::next(node)) {
        cls2::Primitive& primitive = *node->primitive;
        cls2::Box        box = primitive.bounds();
        double i0 = std::floor(double((box.min_x() - left) / size));
        double i1 = std::ceil(double((box.max_x() - left) / size));
        double j0 = std::floor(double((box.min_y() - bottom) / size));
        double j1 = std::ceil(double((box.max_y() - bottom) / size));
        if (!(i0 <= i1 && j0 <= j1)) continue;  // no numbers
        // The uneven clamp limits leave the loops empty for a box wholly outside the pattern: i1 =
        // -3 gives last_i = -1, below first_i = 0.
        int32_t first_i = int32_t(std::clamp(i0, 0.0, columns));
        int32_t last_i = int32_t(std::clamp(i1, -1.0, columns - 1));
        int32_t first_j = int32_t(std::clamp(j0, 0.0, rows));
        int32_t last_j = int32_t(std::clamp(j1, -1.0, rows - 1));
        for (int32_t j = first_j; j <= last_j; ++j) {
            for (int32_t i = first_i; i <= last_i; ++i) {
                float& value = pattern_.at(i, j);
                // A cell already at the weight skips the collision test, and overlapping
                // primitives don't add up.
                if (!(value < weight_)) continue;
                // The radius reaches a little past the cell's edges (0.5) but not to its corners
                // (about 0.71), so an outline that only clips a corner may leave the cell
                // unmarked.
                cls2::CirclePrimitive probe(
                    {left + float(i) * size, bottom + float(j) * size, 0.6f * size}, nullptr,
                    nullptr);
                if (collider.intersecting(probe, primitive)) value = weight_;
            }
        }
    }
    rasterised_ = true;
}

}  // namespace orvel::ek::way2
