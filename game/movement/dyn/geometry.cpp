// Collision shapes of physics bodies.
#include "game/movement/dyn/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvel::ek::dyn {

namespace {
constexpr float infinity = std::numeric_limits<float>::infinity();
}

bool Bounds::finite() const
{
    for (float value : v)
        if (std::isnan(value)) return false;
    // The heights of the landscape may be infinite; the plan rectangle may not.
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[3]) && std::isfinite(v[4]);
}

// An end that touches counts as overlap: a box with max x 2 and one with min x 2 still meet. A NaN
// passes both comparisons as "not apart", so the result means something only for boxes without
// NaN.
bool bounds_overlap(const Bounds& a, const Bounds& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a.v[axis] > b.v[axis + 3] || b.v[axis] > a.v[axis + 3]) return false;
    return true;
}

float Geometry::height_at(Vec2) const
{
    return -infinity;
}

// ---- GeometryCls2Layer ----
void GeometryCls2Layer::set_pose(Vec2 point, float base_height, float heading, float)
{
    set_angle(heading);
    set_position(point);
    base_height_ = base_height;
    update_world_bounds_();
}

// set_height() changes neither bounds, so a new height shows in the local bounds only after this
// call. Local heights start at 0 and the world bounds add the base: height 3 on base 2 gives local
// heights 0 to 3 and world heights 2 to 5.
void GeometryCls2Layer::update_bounds(bool keep_circles)
{
    Collidable::update_bounds(keep_circles);
    if (Node* top = root()) {
        cls2::Box box = top->primitive->bounds_local();
        local_bounds_ = {{box.min_x(), box.min_y(), 0, box.max_x(), box.max_y(), height_}};
    }
    update_world_bounds_();
}

void GeometryCls2Layer::update_world_bounds_()
{
    Node* top = root();
    // Without a root primitive the plan rectangle collapses to the point (0, 0), whatever the
    // position; only the heights follow the pose.
    if (!top) {
        world_bounds_ = {{0, 0, base_height_, 0, 0, base_height_ + height_}};
        return;
    }
    cls2::Box box = top->primitive->bounds();
    world_bounds_ = {{box.min_x(), box.min_y(), base_height_, box.max_x(), box.max_y(),
                      base_height_ + height_}};
}

// ---- GeometryLandscape ----
GeometryLandscape::GeometryLandscape()
{
    resize(1, 1, 1, 1, 0, 0, Vertex{0, true});
}

// Vertices sit on the cell corners, so there is one more of them than cells each way: 2 columns by
// 3 rows hold 3 * 4 = 12 vertices. Previous heights are overwritten by the fill. The offset is
// where the body's position lies within the grid: width 10 with offset 5 spans x from -5 to 5.
void GeometryLandscape::resize(int32_t columns, int32_t rows, float width, float depth,
                               float offset_x, float offset_y, Vertex fill)
{
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    grid_.assign(size_t(rows_ + 1) * size_t(columns_ + 1), fill);
    width_ = width;
    depth_ = depth;
    offset_x_ = offset_x;
    offset_y_ = offset_y;
    origin_ = {-offset_x, -offset_y};
    base_height_ = 0;
    // An invalid fill has no usable height, so the height range is left open at both ends.
    float low = fill.valid ? fill.height : -infinity;
    float high = fill.valid ? fill.height : infinity;
    local_bounds_ = {{-offset_x, -offset_y, low, width - offset_x, depth - offset_y, high}};
    world_bounds_ = local_bounds_;
}

// Call this after changing heights through vertex(), which leaves the bounds as they were. Only
// the height range is recomputed; the plan rectangle stays as resize() set it. With no valid
// vertex the range remains inverted, from plus to minus infinity, and so overlaps no box of finite
// heights.
void GeometryLandscape::update_bounds()
{
    float low = infinity, high = -infinity;
    for (const Vertex& vertex : grid_) {
        if (!vertex.valid) continue;
        low = std::min(low, vertex.height);
        high = std::max(high, vertex.height);
    }
    local_bounds_.v[2] = low;
    local_bounds_.v[5] = high;
    const float move[6] = {pose_.x, pose_.y, base_height_, pose_.x, pose_.y, base_height_};
    for (int k = 0; k < 6; ++k) world_bounds_.v[k] = local_bounds_.v[k] + move[k];
}

void GeometryLandscape::set_pose(Vec2 point, float base_height, float, float)
{
    pose_ = point;
    // The origin is the world position of vertex (0, 0), from which height_at() measures. Heading
    // and pitch are ignored: the grid stays aligned with the axes.
    origin_ = {point.x - offset_x_, point.y - offset_y_};
    base_height_ = base_height;
    const float move[6] = {point.x, point.y, base_height, point.x, point.y, base_height};
    for (int k = 0; k < 6; ++k) world_bounds_.v[k] = local_bounds_.v[k] + move[k];
}

// The cell index is truncated toward zero, so a point less than a cell before the corner is
// extrapolated from column or row 0.
float GeometryLandscape::height_at(Vec2 point) const
{
    if (columns_ <= 0 || rows_ <= 0) return -infinity;
    // World distance is scaled to cells: with width 4 and 2 columns, a point 3 from the origin
    // gives fx = 1.5, which is column 1 with u = 0.5.
    float fx = (point.x - origin_.x) / width_ * float(columns_);
    float fy = (point.y - origin_.y) / depth_ * float(rows_);
    // Keeps the conversion to int32_t within range. The negated comparisons also turn away NaN,
    // for which a plain "too large" test would be false.
    if (!(std::fabs(fx) < 2e9f) || !(std::fabs(fy) < 2e9f)) return -infinity;
    int32_t i = int32_t(fx), j = int32_t(fy);
    // The far edges are excluded, because the cell at index columns_ or rows_ has no vertices
    // beyond it.
    if (i < 0 || i >= columns_ || j < 0 || j >= rows_) return -infinity;
    float u = fx - float(i), v = fy - float(j);

    const Vertex& a = at_(i, j);
    const Vertex& c = at_(i + 1, j + 1);
    if (!a.valid || !c.valid) return -infinity;
    float height;
    // Each cell is split into two triangles along the diagonal from a to c, and the third corner
    // depends on the side the point lies on. The weights sum to 1: u = 0.75, v = 0.25 gives 0.25 a
    // + 0.5 b + 0.25 c.
    if (u >= v) {
        const Vertex& b = at_(i + 1, j);
        // Exactly on the diagonal b has weight 0, so an invalid b does not spoil the height there.
        if (u - v != 0 && !b.valid) return -infinity;
        height = (1 - u) * a.height + (u - v) * b.height + v * c.height;
    } else {
        const Vertex& b = at_(i, j + 1);
        if (v - u != 0 && !b.valid) return -infinity;
        height = (1 - v) * a.height + (v - u) * b.height + u * c.height;
    }
    return height + base_height_;
}

// ---- GeometryArrow ----
GeometryArrow::GeometryArrow(float length) : length_(length)
{
    Node* top = add_box(cls2::Box({0, 0}, {0, 0}));
    Node* axis = add_segment(top, cls2::Segment({0, 0}, {1, 0}, 0));
    Node* tail = add_point(top, cls2::Point2{0, 0});
    Node* tip = add_point(top, cls2::Point2{0, 0});
    // The nodes keep the primitives; these plain pointers only let set_pose() reshape them
    // directly. They must be set before the set_pose() call below, which writes through all four
    // and replaces the placeholder shapes.
    box_ = static_cast<cls2::BoxPrimitive*>(top->primitive.get());
    axis_ = static_cast<cls2::SegmentPrimitive*>(axis->primitive.get());
    tail_point_ = static_cast<cls2::PointPrimitive*>(tail->primitive.get());
    tip_point_ = static_cast<cls2::PointPrimitive*>(tip->primitive.get());
    set_pose({0, 0}, 0, 0, 0);
}

void GeometryArrow::set_pose(Vec2 p, float z, float heading, float pitch)
{
    // The given point is the middle of the arrow, so each end lies half a length away. Length 2 at
    // pitch 0 and heading 0 puts the tail at x - 1 and the tip at x + 1; a positive pitch below a
    // half turn raises the tip and shortens the plan segment.
    float h = length_ * std::cos(pitch) / 2;
    float ca = std::cos(heading), sa = std::sin(heading);
    float lift = length_ * std::sin(pitch) / 2;
    tail_ = {p.x - h * ca, p.y - h * sa, z - lift};
    tip_ = {p.x + h * ca, p.y + h * sa, z + lift};
    bounds_ = {{std::min(tail_.x, tip_.x), std::min(tail_.y, tip_.y), std::min(tail_.z, tip_.z),
                std::max(tail_.x, tip_.x), std::max(tail_.y, tip_.y), std::max(tail_.z, tip_.z)}};
    tail_point_->set_local_shape({tail_.x, tail_.y});
    tip_point_->set_local_shape({tip_.x, tip_.y});
    axis_->set_local_shape(cls2::Segment::from_ends({tail_.x, tail_.y}, {tip_.x, tip_.y}));
    box_->set_local_shape(cls2::Box::from_extremes({bounds_.v[0], bounds_.v[1]}, {bounds_.v[3], bounds_.v[4]}));
}

}  // namespace orvel::ek::dyn
