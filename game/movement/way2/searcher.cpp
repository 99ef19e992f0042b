// The way search: best-first from the destination back to the requester over 16 directions.
#include "game/movement/way2/searcher.h"

#include <algorithm>
#include <cmath>

#include "game/movement/geometry/plane_geometry.h"
#include "game/movement/way2/obstacle.h"
#include "game/movement/way2/way_records.h"

namespace orvel::ek::way2 {

namespace {

constexpr float pi = 3.14159265f;

bool finite(const Vector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float plan_distance(const Vector3& a, const Vector3& b)
{
    // Lengths are measured in the plane, so way_length and reach leave out differences in height.
    return math::distance_2d({a.x, a.y}, {b.x, b.y});
}

}  // namespace

// ---- Searcher::serve ----
int32_t Searcher::serve(Way& request, int32_t budget)
{
    // A paused request goes on where it stopped. Any other request first cancels the current
    // search, which puts that search's obstacles back before the new one attaches its own.
    if (&request != current_) {
        cancel();
        start_(request);
    }
    budget = store_.run(*this, budget);
    finish_();
    return budget;
}

// ---- Searcher::cancel ----
void Searcher::cancel()
{
    if (!current_) return;
    // Must run before current_ is cleared, because the obstacle lists are read from the current
    // request.
    release_obstacles_();
    store_.end_search();
    current_ = nullptr;
}

// ---- Searcher: obstacles of the request ----
void Searcher::attach_obstacles_()
{
    const Way::Record& r = *current_->record_;
    // For the length of the search the blockers and local obstacles count in the board's costs,
    // while the request's own obstacles are taken off so that they do not. The board stays in this
    // state while a search is paused, until release_obstacles_ reverses it.
    for (Obstacle* obstacle : r.blockers) obstacle->attach(board_);
    for (Obstacle* obstacle : r.local_obstacles) obstacle->attach(board_);
    for (Obstacle* obstacle : r.own_obstacles) obstacle->detach();
    obstacles_attached_ = true;
}

void Searcher::release_obstacles_()
{
    // Without the flag, a request whose start ended before attaching would have its own obstacles
    // attached to a board here.
    if (!obstacles_attached_) return;
    const Way::Record& r = *current_->record_;
    for (Obstacle* obstacle : r.blockers) obstacle->detach();
    for (Obstacle* obstacle : r.local_obstacles) obstacle->detach();
    for (Obstacle* obstacle : r.own_obstacles) obstacle->attach(board_);
    obstacles_attached_ = false;
}

// ---- Searcher: cells ----
Vec2 Searcher::clamp_to_board_(Vec2 cells) const
{
    return {std::clamp(cells.x, 0.0f, float(width_ - 1)),
            std::clamp(cells.y, 0.0f, float(height_ - 1))};
}

float Searcher::distance_to_target_(int32_t i, int32_t j) const
{
    float dx = float(i) - target_.x, dy = float(j) - target_.y;
    return std::sqrt(dx * dx + dy * dy);
}

// ---- Searcher::start_ ----
// A request without a board with cells, or with an end that is no finite point, is left with
// an empty open set: the run ends at once and finish_ reports no way.
void Searcher::start_(Way& request)
{
    current_ = &request;
    const Way::Record& r = *request.record_;
    board_ = r.board;
    emission_started_ = false;
    emission_inside_ = false;
    obstacles_attached_ = false;
    // Stays true through each early return below; finish_ reads it to report no way without using
    // the costs or seeds.
    invalid_ = true;
    if (!board_ || board_->cells().empty() || !finite(r.from) || !finite(r.to)) return;
    // The search runs backwards: its target is where the requester stands and its seed is the
    // destination. Following parents from the goal therefore gives the points in walking order.
    Vec2 target = board_->cell_coordinates({r.from.x, r.from.y});
    Vec2 seed = board_->cell_coordinates({r.to.x, r.to.y});
    // Finite world points can still overflow when divided by a very small cell size.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(seed.x) ||
        !std::isfinite(seed.y))
        return;
    invalid_ = false;

    width_ = board_->width();
    height_ = board_->height();
    costs_.bind(*board_);
    // The goal is an extra node behind the last cell: a board of 10 x 8 has cells 0 to 79 and goal
    // 80. It stands for the exact target point, which need not be a cell centre.
    const int32_t goal = width_ * height_;
    // The store only grows. Records left from earlier searches do no harm, since expand_
    // overwrites a record when the store has not seen its node yet.
    if (goal + 1 > store_.capacity()) {
        store_.resize(goal + 1);
        records_.assign(size_t(goal) + 1, CellRecord{0, 0, 16});
    }
    // Attached before the first segment cost is asked for, so that the seeds are chosen with the
    // obstacles on the board.
    attach_obstacles_();

    target_point_ = r.from;
    target_ = clamp_to_board_(target);
    seed_ = clamp_to_board_(seed);
    const float size = board_->cell_size();
    // Built from the clamped seed, so a destination off the board is replaced by the nearest point
    // within the outer cell centres; its height stays the requested one.
    seed_point_ = {board_->origin().x + seed_.x * size, board_->origin().y + seed_.y * size,
                   r.to.z};

    // Seeds: the cells round the seed point that a finite segment reaches.
    int32_t i0 = std::max(int32_t(std::floor(seed_.x)) - 1, 0);
    // With the seed at 5.3 the columns run from 4 to 7, with the seed exactly at 5 from 4 to 6,
    // cut at the board's edges.
    int32_t i1 = std::min(int32_t(std::ceil(seed_.x)) + 1, width_ - 1);
    int32_t j0 = std::max(int32_t(std::floor(seed_.y)) - 1, 0);
    int32_t j1 = std::min(int32_t(std::ceil(seed_.y)) + 1, height_ - 1);
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            float c = costs_.segment_cost(seed_, {float(i), float(j)});
            if (!std::isfinite(c)) continue;
            // Directions are steps of pi / 8 counted from the x axis, cut towards zero: 90 degrees
            // gives 4, and -90 degrees gives -4, which becomes 12.
            int32_t direction =
                int32_t(8 * std::atan2(float(j) - seed_.y, float(i) - seed_.x) / pi);
            if (direction < 0) direction += 16;
            int32_t k = j * width_ + i;
            records_[size_t(k)] = {c, distance_to_target_(i, j), direction};
            store_.push(k, c + records_[size_t(k)].h);
        }
    }
    float direct = costs_.segment_cost(seed_, target_);
    if (std::isfinite(direct)) store_.push(goal, direct);
    waylib::NodeRecord& goal_node = store_.node(goal);
    goal_node.goal = 1;
    goal_node.stamp = store_.generation();
    // The cost starts at infinity even when the direct segment was pushed, so that the first cell
    // to reach the goal passes the comparison in expand_.
    records_[size_t(goal)] = {INFINITY, 0, 16};

    limit_distance_ = r.limit_distance;
    limit_radius_squared_ = r.limit_radius * r.limit_radius;
    float dx = seed_.x - target_.x, dy = seed_.y - target_.y;
    limit_active_ = std::sqrt(dx * dx + dy * dy) <= limit_distance_;
    limit_centre_ = {seed_.x, target_.y};
}

// ---- Searcher::expand_ ----
void Searcher::expand_(int32_t node)
{
    ++expansions_;
    const int32_t    y = node / width_, x = node - y * width_;
    const CellRecord cell = records_[size_t(node)];
    if (limit_active_) {
        float dx = float(x) - limit_centre_.x, dy = float(y) - limit_centre_.y;
        // A cell outside the circle is given no successors, which keeps the search from spreading
        // past it.
        if (dx * dx + dy * dy > limit_radius_squared_) return;
    }

    const WayDirection* directions = way_directions().data();
    const WayDirection& incoming = directions[cell.direction];
    for (int32_t m = 0; m < incoming.count; ++m) {
        // A cell is left only in the run of directions allowed by the one it was entered with. The
        // mask wraps the run: first 14 with count 5 gives 14, 15, 0, 1, 2.
        const int32_t       n = (incoming.first + m) & 15;
        const WayDirection& step = directions[n];
        const int32_t       nx = x + step.dx, ny = y + step.dy;
        // Checked on column and row, because an index one past the right edge would be a valid
        // cell of the next row.
        if (nx < 0 || nx >= width_ || ny < 0 || ny >= height_) continue;
        const int32_t next = node + costs_.offset(n);
        if (store_.closed(next)) continue;
        float       cost = cell.g + costs_.step_cost(node, n);
        CellRecord& record = records_[size_t(next)];
        // A node seen for the first time gets its whole record, a cheaper route to an open one
        // replaces cost and direction, and a route that is no cheaper is dropped.
        if (!store_.seen(next)) {
            record = {cost, distance_to_target_(nx, ny), n};
        } else if (cost < record.g) {
            record.g = cost;  // h is the same as when first seen
            record.direction = n;
        } else {
            continue;
        }
        store_.push(next, cost + record.h);
    }

    // Near the target: finish straight to it, unless that turns back by more than 90 degrees.
    if (cell.h <= 2.25f) {
        float a = std::atan2(target_.y - float(y), target_.x - float(x));
        // The difference is reduced before the comparison so that angles on both sides of the wrap
        // compare correctly. Arriving in direction 4 (90 degrees) with the target at -45 degrees
        // is a turn of 135 degrees and is refused.
        if (std::fabs(math::reduce_angle(a - float(cell.direction) * pi / 8)) > pi / 2) return;
        float c = costs_.segment_cost({float(x), float(y)}, target_);
        if (!std::isfinite(c)) return;
        const int32_t goal = width_ * height_;
        float         e = cell.g + c;
        if (e < records_[size_t(goal)].g) {
            // For the goal the third field holds the cell it was reached from, not a direction.
            records_[size_t(goal)] = {e, 0, node};
            store_.push(goal, e);
        }
    }
}

// ---- Searcher::rebuild_ ----
// The parent chain is acyclic (a parent was closed before its child was pushed); the count
// only bounds the walk.
void Searcher::rebuild_(int32_t goal)
{
    int32_t node = goal;
    for (int32_t left = width_ * height_ + 1; left > 0 && emit_(node); --left) {
        int32_t parent = store_.node(node).parent;
        if (parent < 0) break;
        node = parent;
    }
}

// ---- Searcher::emit_ ----
// Emits one node of the way, goal first; false when an impassable cell cuts the way there.
bool Searcher::emit_(int32_t node)
{
    Way::Record& r = *current_->record_;
    // The goal comes first and resets the result that the later calls add to. It adds no point
    // itself, so the way does not contain the requester's own position.
    if (node == width_ * height_) {
        r.points.clear();
        emission_started_ = true;
        r.last = target_point_;
        r.way_length = 0;
        emission_inside_ = costs_.cost_at(target_.x, target_.y) > r.threshold;
        return true;
    }
    bool passable = costs_.cost(node) <= r.threshold;
    if (emission_inside_) {
        // With threshold 5, a requester on cost 9 followed by cells of cost 9, 2 and 7 gets the
        // first two cells: the 2 ends the walk out, and the 7 then cuts the way.
        emission_inside_ = !passable;  // a requester inside its own high-cost area walks out
    } else if (!passable) {
        // Clearing the flag makes finish_ leave out the destination, while the points emitted so
        // far stay as a way up to the obstruction.
        emission_started_ = false;
        return false;
    }
    Vector3 point = board_->cell_point(node);
    r.way_length += plan_distance(r.last, point);
    r.last = point;
    r.points.push_back(point);
    return true;
}

// ---- Searcher::finish_ ----
void Searcher::finish_()
{
    if (!current_ || !store_.open_empty()) return;  // paused: the request stays current
    Way::Record& r = *current_->record_;
    // Nothing was attached for such a request, so there are no obstacles to release.
    if (invalid_) {
        r.points.clear();
        r.finished_searches += 1;
        r.cursor = 0;
        r.no_way = true;
        current_ = nullptr;
        return;
    }
    release_obstacles_();
    if (emission_started_) {
        // Still inside means that no passable cell was met on the whole way, so its points are
        // discarded. Otherwise the last stretch counts in the length even when the destination
        // itself is too costly to be added as a point.
        if (!emission_inside_) {
            r.way_length += plan_distance(r.last, seed_point_);
            if (costs_.cost_at(seed_.x, seed_.y) <= r.threshold) r.points.push_back(seed_point_);
        } else {
            r.points.clear();
        }
    }
    if (!r.points.empty()) r.last = r.points.back();
    r.from_used = target_point_;
    r.finished_searches += 1;
    r.cursor = 0;
    // A way that was cut short but has points still counts as a way; reach then tells how far its
    // last point lies from the start in a straight line.
    r.no_way = r.points.empty();
    if (!r.points.empty()) r.reach = plan_distance(r.from_used, r.last);
    current_ = nullptr;
}

}  // namespace orvel::ek::way2
